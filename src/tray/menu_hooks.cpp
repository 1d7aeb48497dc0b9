/*
 * Routes the desktop menu watch's events for the tray. Openings and closings stamp MENU_OPENED_AT,
 * while right clicks and commands go to callbacks that stay unset until install_menu_hooks stores
 * them. A right click on a recent line looks up the newest kept menu and copies that line's path
 * on a thread of its own, so the watch callback returns at once.
 */
#include "tray/menu_hooks.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "hub/hub.h"
#include "hub/threads.h"
#include "tray/kept_menus.h"
#include "tray/menu_flags.h"

namespace murla::tray {
namespace {

// The two callbacks, each set once and never changed; kept for the life of the process.
struct HookCallbacks {
    std::once_flag right_click_once;
    std::once_flag command_once;
    std::atomic<bool> right_click_filled{false};
    std::atomic<bool> command_filled{false};
    RightClickCallback right_click;
    CommandCallback command;
};
// Never deleted, so the watch's lambdas can still reach it at any point of shutdown.
HookCallbacks& callbacks = *new HookCallbacks();

}  // namespace

Result<void> install_menu_hooks(RightClickCallback right_click, CommandCallback command, const MenuWatcher& watcher) {
    // call_once keeps only the first callback; a later install moves nothing in and just starts
    // another watch.
    std::call_once(callbacks.right_click_once, [&] {
        callbacks.right_click = std::move(right_click);
        // The release store pairs with the acquire load in the watch, so a caller that sees the
        // flag also sees the moved-in function.
        callbacks.right_click_filled.store(true, std::memory_order_release);
    });
    std::call_once(callbacks.command_once, [&] {
        callbacks.command = std::move(command);
        callbacks.command_filled.store(true, std::memory_order_release);
    });
    return watcher(tray_menu_watch());
}

// A clock at or before 0 is stored as 1, because 0 means closed.
void menu_loop_started(std::int64_t now) { MENU_OPENED_AT.exchange(now < 1 ? 1 : now); }

void menu_loop_ended() { MENU_OPENED_AT.exchange(0); }

desktop::MenuWatch tray_menu_watch() {
    desktop::MenuWatch watch;
    watch.opened = [] { menu_loop_started(hub::unix_now()); };
    watch.closed = [] { menu_loop_ended(); };
    watch.recent_right_click = [](std::uint64_t position) {
        if (callbacks.right_click_filled.load(std::memory_order_acquire) && callbacks.right_click) {
            callbacks.right_click(position);
        }
    };
    watch.command = [](std::string id) {
        if (callbacks.command_filled.load(std::memory_order_acquire) && callbacks.command) {
            callbacks.command(std::move(id));
        }
    };
    return watch;
}

void recent_right_click(std::uint64_t position) {
    std::optional<RecentLine> line = KEPT_MENUS.newest(position);
    if (!line) return;
    MenuApp app = kept_menu_actions();
    if (!app) return;
    auto body = [app, path = std::move(line->path)]() mutable { recent_copy_thread_body(app, std::move(path)); };
    if (app->start_thread) {
        app->start_thread(std::move(body));
    } else {
        hub::start_detached("a copy to the clipboard", "murla-copy", std::move(body));
    }
}

void recent_copy_thread_body(const MenuApp& app, std::filesystem::path path) { app->copy_path_to_clipboard(path); }

}  // namespace murla::tray
