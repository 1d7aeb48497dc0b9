#include "main/desktop_shell.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "gui/app_context.h"
#include "gui/app_handle_cell.h"
#include "gui/main_window.h"
#include "gui/page_assets.h"
#include "main/tray_icon.h"
#include "platform/main_loop.h"
#include "platform/thread_with_stack.h"
#include "tray/hub_loop.h"

namespace murla {
namespace {

[[noreturn]] void stop(const char* message) {
    std::fprintf(stderr, "murla-tray: %s\n", message);
    std::fflush(nullptr);
    std::_Exit(exit_stopped);
}

// Built once per run and kept for the process: the shell serves the page from it.
const gui::AppContext& make_app_context() {
    gui::AppContext* context = nullptr;
    const Result<void> ran = platform::run_on_thread_with_stack(context_stack_bytes, [&context] {
        context = new gui::AppContext(gui::build_app_context(gui::make_page_assets()));
    });
    if (!ran) stop("unable to create thread with 8MiB stack");
    if (context == nullptr) stop("the application context failed during creation");
    return *context;
}

}  // namespace

platform::PageCallHandler page_call_handler() {
    return [](std::string name, std::string, std::shared_ptr<platform::PageResponder> responder) {
        responder->refuse(fmt::format("Command {} not found", name));
    };
}

bool on_run_event(std::optional<int> exit_code) { return exit_code.has_value(); }

Result<int> run_desktop_shell(std::shared_ptr<hub::Hub> hub, std::optional<std::string> tab,
                              platform::PageCallHandler on_call) {
    const gui::AppContext& context = make_app_context();
    Result<platform::AppHandle> app = platform::build_desktop_app(gui::desktop_setup(context, std::move(on_call)));
    if (!app) return std::move(app).take_error();

    const auto setup_hook = [hub, tab](const platform::AppHandle& handle) -> Result<void> {
        gui::APP_HANDLE.fill(handle);
        Result<std::shared_ptr<platform::StatusIcon>> made = make_tray_icon();
        if (!made) return std::move(made).take_error();
        std::shared_ptr<platform::StatusIcon> icon = *made;
        tray::start_hub_loop_thread({
            .hub = hub,
            .main_thread = std::make_shared<platform::DesktopMainThread>(),
            .refresh = [icon](const tray::TrayRefresh& job) { refresh_tray_icon(*icon, job); },
        });
        if (tab) gui::open_window_at_tab(handle, *tab);
        return {};
    };
    return platform::run_app(*app, setup_hook, on_run_event);
}

}  // namespace murla
