#pragma once
// The tray's side of the desktop's menu watch (desktop/menu_watch.h): `MENU_OPENED_AT` follows the
// popup menu, so that the refresh holds rebuilds back while a person reads it, and a right click on
// a row of "Recent activity" copies that change's full path to the clipboard.
//
//     // start-up, on the main thread, after the menu actions are kept:
//     if (auto hooks = install_menu_hooks(recent_right_click, post_menu_command, desktop::watch_menus); !hooks)
//         log::log_line(hooks.error());

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "desktop/menu_watch.h"
#include "platform/result.h"
#include "tray/menu_clicks.h"

namespace murla::tray {

// The log lines of the two looks the refresh takes at a menu just set, when the shell cannot give
// what they need.
inline constexpr std::string_view cannot_find_recent_text =
    "cannot find the menu's Recent activity, so a right click there does nothing: {}";
inline constexpr std::string_view cannot_read_ids_text =
    "cannot read the menu's items, so once their ids pass 16 bits a click on one does nothing: {}";

using RightClickCallback = std::function<void(std::uint64_t position)>;
using CommandCallback = std::function<void(std::string id)>;
using MenuWatcher = std::function<Result<void>(desktop::MenuWatch)>;

// Keeps the two callbacks (the first ones given, for the life of the process) and starts the
// watch with `watcher`. A failure is the watcher's ("cannot watch the menu: {}").
Result<void> install_menu_hooks(RightClickCallback right_click, CommandCallback command, const MenuWatcher& watcher);

// What the watch reports, as the tray records it: the popup opened at `now` (Unix seconds; stored
// as at least 1), or it closed (0).
void menu_loop_started(std::int64_t now);
void menu_loop_ended();

// The watch the tray hands to the desktop: openings and closings go to MENU_OPENED_AT, and right
// clicks and commands to the callbacks kept by `install_menu_hooks` (skipped while none is kept).
desktop::MenuWatch tray_menu_watch();

// The right-click callback: the line at `position` of the newest kept menu's recent lines, if
// any, goes to the clipboard on a thread of its own (the "recent:none" row finds no line).
void recent_right_click(std::uint64_t position);

// The thread of `recent_right_click`: `copy_path_to_clipboard` with the change's full path, which
// reports its own failure as the hub's notice.
void recent_copy_thread_body(const MenuApp& app, std::filesystem::path path);

}  // namespace murla::tray
