#include "main/desktop_shell.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "gui/app_context.h"
#include "gui/invoke.h"
#include "gui/main_window.h"
#include "gui/page_assets.h"
#include "gui/window_shell.h"
#include "log/log.h"
#include "main/menu_actions.h"
#include "main/tray_icon.h"
#include "platform/dark_theme.h"
#include "desktop/desktop_menu.h"
#include "desktop/main_loop.h"
#include "platform/thread_with_stack.h"
#include "tray/hub_loop.h"
#include "tray/menu_clicks.h"
#include "tray/menu_hooks.h"

namespace murla {
namespace {

[[noreturn]] void stop(const char* message) {
    std::fprintf(stderr, "murla-tray: %s\n", message);
    std::fflush(nullptr);
    std::_Exit(exit_stopped);
}

// The window "main" as the page's commands reach it: requests carried to the main thread.
class DesktopWindowShell : public gui::WindowShell {
public:
    explicit DesktopWindowShell(desktop::AppHandle app) : app_(std::move(app)) {}

    Result<void> close_window(std::string_view label) override {
        const bool handed = desktop::run_on_main_thread(
            [app = app_, label = std::string(label)] { (void)desktop::close_window(app, label); });
        if (!handed) return fail("the desktop's main loop has ended");
        return {};
    }

    void open_window_at_tab(std::string tab) override { gui::open_window_at_tab(app_, std::move(tab)); }

private:
    desktop::AppHandle app_;
};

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

desktop::PageCallHandler page_call_handler() { return gui::invoke_handler; }

bool on_run_event(std::optional<int> exit_code) { return exit_code.has_value(); }

Result<int> run_desktop_shell(std::shared_ptr<hub::Hub> hub, std::optional<std::string> tab,
                              desktop::PageCallHandler on_call) {
    const gui::AppContext& context = make_app_context();
    Result<desktop::AppHandle> app = desktop::build_desktop_app(gui::desktop_setup(context, std::move(on_call)));
    if (!app) return std::move(app).take_error();

    const auto setup_hook = [hub, tab](const desktop::AppHandle& handle) -> Result<void> {
        gui::set_window_shell(std::make_shared<DesktopWindowShell>(handle));
        const tray::MenuApp actions = make_menu_actions(handle);
        tray::keep_menu_actions(actions);
        if (Result<void> hooks = tray::install_menu_hooks(tray::recent_right_click, tray::post_menu_command,
                                                          desktop::watch_menus);
            !hooks) {
            log::log_line(hooks.error());
        }
        Result<std::shared_ptr<desktop::StatusIcon>> made = make_tray_icon();
        if (!made) return std::move(made).take_error();
        std::shared_ptr<desktop::StatusIcon> icon = *made;
        icon->set_menu_event_handler(
            [actions](std::string id) { tray::menu_event_closure(actions, std::move(id)); });
        std::shared_ptr<desktop::MenuShell> shell = desktop::make_desktop_menu_shell();
        // The hub loop asks for the dark preference at every pass: keep it here, where the
        // desktop's change notices arrive, rather than ask the desktop each time.
        platform::watch_dark_theme();
        tray::start_hub_loop_thread({
            .hub = hub,
            .main_thread = std::make_shared<desktop::DesktopMainThread>(),
            .refresh = [icon, shell](const tray::TrayRefresh& job) { refresh_tray_icon(*icon, *shell, job); },
        });
        if (tab) gui::open_window_at_tab(handle, *tab);
        return {};
    };
    return desktop::run_app(*app, setup_hook, on_run_event);
}

}  // namespace murla
