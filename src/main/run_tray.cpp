/*
 * Starts the tray process. It takes the per-user lock (waiting only after a restart), logs the
 * start, loads the settings, reaches the desktop, and then creates the hub. The hub's two detached
 * threads are started, the hub is published through HUB, and it is handed to the desktop shell,
 * whose event loop yields the exit code. `lock` lives until run_tray returns, so a held lock is
 * kept for the whole run.
 */
#include "main/run_tray.h"

#include <fmt/format.h>

#include <memory>
#include <variant>

#include "hub/hub.h"
#include "hub/list_refresher.h"
#include "hub/registry_watcher.h"
#include "hub/threads.h"
#include "log/log.h"
#include "main/desktop_shell.h"
#include "main/exit_codes.h"
#include "hub/hub_cell.h"
#include "main/tray_lock.h"
#include "murla_version.h"
#include "platform/environment.h"
#include "desktop/main_loop.h"
#include "platform/result.h"
#include "registry/user_data_dir.h"
#include "settings/settings.h"

namespace murla {

int run_tray(std::optional<std::string> tab) {
    const bool restarted = platform::environment_variable(restarted_variable).has_value();
    TrayLock lock = take_tray_lock(registry::user_data_dir(), restarted);
    // When another tray holds the lock, the process exits with 0 before the settings, the desktop
    // or any thread is touched.
    if (std::holds_alternative<tray_lock::OtherTray>(lock)) {
        log::log_line("another murla-tray of this user is running: leaving it be");
        return exit_success;
    }
    // A lock that could not be tried is only logged; this tray starts anyway without holding it.
    if (const auto* failed = std::get_if<tray_lock::Failed>(&lock)) {
        log::log_line(fmt::format("cannot take the tray's lock, starting anyway: {}", failed->text));
    }

    log::log_line(fmt::format("murla-tray {} starting", tray_version));
    if (Result<void> loaded = settings::load_settings(); !loaded) {
        log::log_line(fmt::format("{}: using the defaults until a setting is changed", loaded.error()));
    }

    desktop::on_display_lost([](std::string_view display) {
        log::log_line(fmt::format("the display {} went away: the tray ends", display));
    });
    // The desktop is reached before the first thread of our own starts (see start_desktop).
    if (Result<void> desktop = desktop::start_desktop(); !desktop) {
        log::log_line(fmt::format("cannot start the tray: {}", desktop.error()));
        return exit_failure;
    }

    auto hub = std::make_shared<hub::Hub>();
    // Both threads share the hub with the shell through their shared_ptr copies; they are started
    // before HUB is filled.
    hub::start_detached("the registry watcher", "murla-registry", [hub] { hub::registry_watcher_body(hub); });
    hub::start_detached("the list refresher", "murla-lists", [hub] { hub::list_refresher_body(hub); });
    HUB.fill(hub);

    Result<int> ran = run_desktop_shell(hub, std::move(tab), page_call_handler());
    if (!ran) {
        log::log_line(fmt::format("cannot start the tray: {}", ran.error()));
        return exit_failure;  // the lock goes with `lock`
    }
    // This is the code of the exit that the shell's event loop let through.
    return *ran;
}

}  // namespace murla
