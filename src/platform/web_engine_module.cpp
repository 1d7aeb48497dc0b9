#include <dlfcn.h>

#include <fmt/format.h>

#include "platform/program_file.h"
#include "platform/web_engine.h"

// A program that links the engine in defines the entry point; others load the module.
#pragma weak murla_make_web_engine

namespace murla::platform {
namespace {

constexpr const char* module_name = "murla-web-engine.so";

}  // namespace

std::vector<std::filesystem::path> web_engine_module_paths(const std::filesystem::path& program) {
    const std::filesystem::path folder = program.parent_path();
    // Next to the program as built; in the library folder, as installed.
    return {folder / module_name, (folder / MURLA_WEB_ENGINE_FROM_PROGRAM / module_name).lexically_normal()};
}

Result<std::unique_ptr<WebEngine>> make_web_engine(WebEngineSetup setup) {
    using Entry = WebEngine* (*)(WebEngineSetup*);
    Entry entry = &murla_make_web_engine;
    if (entry == nullptr) {
        Result<std::filesystem::path> program = current_exe_path();
        if (!program) return fail(fmt::format("cannot find the web engine: {}", program.error()));
        std::string refusal;
        for (const std::filesystem::path& path : web_engine_module_paths(*program)) {
            std::error_code error;
            if (!std::filesystem::is_regular_file(path, error)) continue;
            // Loaded for good: its views and callbacks live as long as the process.
            void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
            if (module == nullptr) {
                const char* why = ::dlerror();
                refusal = fmt::format("cannot load the web engine {}: {}", path.string(), why ? why : "unknown error");
                break;
            }
            entry = reinterpret_cast<Entry>(::dlsym(module, "murla_make_web_engine"));
            if (entry == nullptr) {
                refusal = fmt::format("cannot load the web engine {}: it has no entry point", path.string());
                break;
            }
        }
        if (entry == nullptr) {
            if (refusal.empty()) refusal = fmt::format("cannot find the web engine {} next to {}", module_name, program->string());
            return fail(std::move(refusal));
        }
    }
    return std::unique_ptr<WebEngine>(entry(&setup));
}

}  // namespace murla::platform
