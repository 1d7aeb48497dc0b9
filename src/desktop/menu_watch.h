#pragma once
// What the tray learns from the desktop about its popup menu while a person uses it: when the menu
// opens and closes, and a right click on an item of the menu's "Recent activity" submenu.
//
// Windows: two hooks on the main thread, WH_CALLWNDPROC and WH_GETMESSAGE (`SetWindowsHookExW`
// with no module and the current thread's id), installed once and never removed. WM_ENTERMENULOOP
// opens, WM_EXITMENULOOP closes, WM_MENURBUTTONUP on the Recent submenu is the right click (then
// `EndMenu`), and a WM_COMMAND of an item whose command id is above 0xFFFF (which the webview
// shell does not report) is looked up in the table of ids read after each rebuild and handed to
// the command callback. A hook that cannot be installed fails with "cannot watch the menu: {}".
//
// Linux (GTK): the menus of the desktop shell report themselves: the top-level popup's "show"
// opens and its "hide" closes (submenus opening and closing while the pointer moves do not count);
// a release of button 3 on an item of the Recent submenu of the menu set last is the right click,
// after which the whole menu closes; the handler stops the release there, so the item is not also
// activated. A release of button 3 anywhere else in the menu does nothing and leaves it open.
// Every click arrives through the item's own "activate" with its id text: GTK has no 16-bit limit
// on item ids, so there is no table of ids and no command callback to call.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace murla::desktop {

inline constexpr std::string_view cannot_watch_menu_text = "cannot watch the menu: {}";

struct MenuWatch {
    std::function<void()> opened;  // the top-level popup menu was shown
    std::function<void()> closed;  // the top-level popup menu was hidden
    // A right click on item `position` (from 0) of the Recent submenu of the menu set last; the
    // menu closes right after.
    std::function<void(std::uint64_t position)> recent_right_click;
    // An item's id that only the hooks could see (Windows, command ids above 0xFFFF).
    std::function<void(std::string id)> command;
};

// Starts watching the main thread's menus for the rest of the process; on the main thread, once.
// Linux: it cannot fail.
Result<void> watch_menus(MenuWatch watch);

}  // namespace murla::desktop
