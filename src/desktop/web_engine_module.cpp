#include <dlfcn.h>

#include <algorithm>

#include <fmt/format.h>

#include "platform/program_file.h"
#include "desktop/web_engine.h"

// A program that links the engine in defines the entry point; others load the module.
#pragma weak murla_make_web_engine

namespace murla::desktop {
namespace {

constexpr const char* module_name = "murla-web-engine.so";

}  // namespace

std::vector<std::filesystem::path> web_engine_module_paths(const std::filesystem::path& program) {
    const std::filesystem::path folder = program.parent_path();
    // Next to the program as built; in the library folder, as installed.
    return {folder / module_name, (folder / MURLA_WEB_ENGINE_FROM_PROGRAM / module_name).lexically_normal()};
}

namespace {

using Entry = WebEngine* (*)(WebEngineSetup*);

// The entry point of the first module found beside the program.
Result<Entry> load_module_entry() {
    Result<std::filesystem::path> program = platform::current_exe_path();
    if (!program) return fail(fmt::format("cannot find the web engine: {}", program.error()));
    const std::vector<std::filesystem::path> paths = web_engine_module_paths(*program);
    const auto found = std::find_if(paths.begin(), paths.end(), [](const std::filesystem::path& path) {
        std::error_code error;
        return std::filesystem::is_regular_file(path, error);
    });
    if (found == paths.end()) {
        return fail(fmt::format("cannot find the web engine {} next to {}", module_name, program->string()));
    }
    // Loaded for good: its views and callbacks live as long as the process.
    void* module = ::dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr) {
        const char* why = ::dlerror();
        return fail(fmt::format("cannot load the web engine {}: {}", found->string(), why ? why : "unknown error"));
    }
    auto entry = reinterpret_cast<Entry>(::dlsym(module, "murla_make_web_engine"));
    if (entry == nullptr) return fail(fmt::format("cannot load the web engine {}: it has no entry point", found->string()));
    return entry;
}

}  // namespace

Result<std::unique_ptr<WebEngine>> make_web_engine(WebEngineSetup setup) {
    Entry entry = &murla_make_web_engine;
    if (entry == nullptr) {
        Result<Entry> loaded = load_module_entry();
        if (!loaded) return std::move(loaded).take_error();
        entry = *loaded;
    }
    return std::unique_ptr<WebEngine>(entry(&setup));
}

}  // namespace murla::desktop
