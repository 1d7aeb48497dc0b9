#pragma once
// The desktop's own menus: the MenuShell that makes the tray's popup menu, and the two looks the
// tray takes at a menu right after setting it on the icon.
//
// Linux (GTK): a menu is a GtkMenu; an item shows its label as plain text ("&&" as one '&', '_' as
// it is, no mnemonic), with its icon beside it whatever the desktop's "menus have images" setting;
// a disabled item is greyed. A click activates the item, which hands its id text to the menu-event
// handler of the icon that holds the menu. A menu lives while the icon holds it and, when the icon
// is given another menu while this one is open, until it closes.

#include <cstddef>
#include <memory>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/menu_shell.h"
#include "desktop/menu_watch.h"
#include "platform/result.h"

namespace murla::desktop {

// The shell of the desktop's menus; its calls belong on the main thread of a started desktop.
std::unique_ptr<MenuShell> make_desktop_menu_shell();

// Marks the submenu at top-level `position` of `menu` (separators counted) as the "Recent
// activity" whose right clicks the menu watch reports; a position that holds no submenu marks
// none. Fails for a menu that no desktop shell made (then none is marked).
Result<void> mark_recent_submenu(const Menu& menu, std::size_t position);

// The text a menu label is shown as: the label comes with every '&' doubled (no '&' marks an
// accelerator), and a toolkit without '&' accelerators shows each "&&" as one '&'.
std::string shown_menu_label(std::string_view label);

// --- Only a Windows build has work here: native command ids above 0xFFFF -------------------------

// Windows: reads the native command ids of the menu's items into the hooks' table (ids above
// 0xFFFF only), so that a click the webview shell does not report still arrives. Linux: GTK has no
// such limit and every click arrives through its item; there is nothing to read.
Result<void> read_menu_item_ids(const Menu& menu);

// One row of the hooks' table: an item's native command id (0x10000 to 0xFFFFFFFE) and its id text.
struct MenuCommandId {
    std::uint32_t command = 0;
    std::string id;
};

// Windows: appends the rows of one menu level and its submenus, comparing the native item count
// with the shell's entries ("the menu has {} items and Windows {}, ..." once per process on a
// mismatch). Linux: there are no native command ids; nothing is appended and nothing logged.
Result<void> walk_menu_items(const Menu& menu, std::vector<MenuCommandId>& rows);

}  // namespace murla::desktop
