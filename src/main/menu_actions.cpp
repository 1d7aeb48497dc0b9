/*
 * Fills the tray menu's table of actions with small lambdas that forward each click to the window,
 * main-loop, root and file functions. Only the window and exit callbacks capture the application
 * handle, which is copied into them. The other callbacks are given everything they need as
 * arguments.
 */
#include "main/menu_actions.h"

#include <memory>
#include <utility>

#include "files/conflict_actions.h"
#include "files/shell_actions.h"
#include "gui/main_window.h"
#include "gui/root_actions.h"
#include "desktop/main_loop.h"

namespace murla {

tray::MenuApp make_menu_actions(desktop::AppHandle app) {
    auto actions = std::make_shared<tray::MenuActions>();
    // Left empty: the hub's notice, a plain detached thread and the 10 s request to the daemon.
    actions->open_window_at_tab = [app](std::string tab) { gui::open_window_at_tab(app, std::move(tab)); };
    // The code goes to the desktop loop, whose run callback lets an exit through only when it
    // carries a code.
    actions->exit = [app](int code) { desktop::request_exit(app, code); };
    actions->run_on_main_thread = [](std::function<void()> job) { return desktop::run_on_main_thread(std::move(job)); };
    actions->open_root_folder = [](std::string_view root_id) { return gui::open_root_folder(root_id); };
    actions->open_root_server = [](std::string_view root_id) { return gui::open_root_server(root_id); };
    // Both paths are passed on in the platform's native string form, so no encoding conversion
    // happens here.
    actions->reveal_path_in_root = [](const std::filesystem::path& root, const std::filesystem::path& item) {
        return files::reveal_path_in_root(root.native(), item.native());
    };
    actions->show_listed_conflict = [](hub::Hub& hub, std::string_view root_id, std::uint64_t seq) {
        return files::show_listed_conflict(hub, root_id, seq);
    };
    actions->copy_path_to_clipboard = [](const std::filesystem::path& path) {
        files::copy_path_to_clipboard(path.native());
    };
    return actions;
}

}  // namespace murla
