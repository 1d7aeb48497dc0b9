#pragma once
// A click on an item of the tray menu: the item's id text names what to do, chosen by the word
// before its first ':' ("sync:{root_id}", "recent:{generation}:{index}", "open:{tab}", "quit", ...;
// the words are in tray/menu_ids.h).
// Showing the window and quitting happen at once on the main thread; everything that may wait (a
// daemon, the disk, the browser, the file manager) runs on a detached thread of its own, so the
// main thread never waits. A failed action becomes the hub's notice, and then the
// window opens at the tab where the person sees it. An id that makes no sense does nothing.
//
//     auto actions = std::make_shared<MenuActions>(...);   // the shell and the file actions
//     keep_menu_actions(actions);                          // once, at start-up
//     on_menu_event(actions, "sync:7f3a9c2e");             // on the main thread, per click

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "daemon/request.h"
#include "hub/hub.h"
#include "platform/result.h"
#include "tray/menu_ids.h"

namespace murla::tray {

// What a click can do, with the shell and the file actions behind it. The menu's answer to the
// shell's application handle: one is kept process-wide, and every worker holds a copy.
struct MenuActions {
    // The hub's notice; empty: `hub_post_notice` on the process-wide hub.
    std::function<void(std::string text)> post_notice;
    // Asks the window to show a tab and brings the window up; returns at once.
    std::function<void(std::string tab)> open_window_at_tab;
    // Ends the process with an exit code.
    std::function<void(int code)> exit;
    // Queues a job on the main thread; false when the shell refuses it.
    std::function<bool(std::function<void()> job)> run_on_main_thread;
    // Runs a job on a detached thread of its own; empty: a plain detached thread.
    std::function<void(std::function<void()> body)> start_thread;
    // A request a daemon answers with "done"; empty: `daemon::ask_simple` (10 s).
    std::function<Result<void>(std::string_view root_id, daemon::Request request)> ask_simple;
    std::function<Result<void>(std::string_view root_id)> open_root_folder;
    std::function<Result<void>(std::string_view root_id)> open_root_server;
    std::function<Result<void>(const std::filesystem::path& root, const std::filesystem::path& item)>
        reveal_path_in_root;
    std::function<Result<void>(hub::Hub& hub, std::string_view root_id, std::uint64_t seq)> show_listed_conflict;
    // Puts a path on the clipboard; reports its own failure as the hub's notice.
    std::function<void(const std::filesystem::path& path)> copy_path_to_clipboard;
};

using MenuApp = std::shared_ptr<const MenuActions>;

// Does what a click on the item `id` asks. Main thread only; never waits for a worker.
void on_menu_event(const MenuApp& app, std::string id);

// The icon's menu-event handler: hands the clicked item's id on.
void menu_event_closure(const MenuApp& app, std::string id);

// The process-wide actions that `post_menu_command` hands on; kept once, at start-up.
void keep_menu_actions(MenuApp app);
MenuApp kept_menu_actions();

// A click that reached the menu hooks rather than the icon's handler: queued on the main thread as
// a job of its own, so the action runs after the hook has returned. Before the actions are kept
// the click does nothing; a refused job is dropped.
void post_menu_command(std::string id);

// The queued job of `post_menu_command`.
void menu_command_closure(const MenuApp& app, std::string id);

// The workers, each run once on a thread of its own. A failure posts the notice first and then
// opens the window: sync, pause and resume at "status" with "The daemon of {} did not take that:
// {}" (hub/root_requests.h), the root's folder and server page at "status", a recent change at
// "recent", a listed conflict at "conflicts"; the other texts go unchanged. Nothing is logged.
// Sync, pause and resume send nothing while the same request to that root is under way, from the
// window or the menu.
void root_action_thread_body(const MenuApp& app, std::string root_id, daemon::Request request);
void open_folder_thread_body(const MenuApp& app, std::string root_id);
void open_server_thread_body(const MenuApp& app, std::string root_id);
void recent_action_thread_body(const MenuApp& app, std::filesystem::path root, std::filesystem::path item);
void listed_conflict_thread_body(const MenuApp& app, std::string root_id, std::uint64_t seq);

}  // namespace murla::tray
