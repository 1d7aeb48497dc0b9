#pragma once
// The desktop shell's menus as the tray builds them: the shell makes entries (items, submenus,
// separators), and the tray places them, each at the end of a menu or of a submenu. The tray's
// menu is built whole on every change and then handed to the notification-area icon.
//
//     Result<MenuEntryPtr> quit = shell.make_item("quit", "Quit Murla Tray", true);  // not placed yet
//     Result<MenuPtr> menu = shell.make_menu();
//     Result<void> placed = shell.append(**menu, std::move(*quit));                // checks left out
//
// Contract, for every implementation:
// - Main thread only (the desktop's menus live there). No call blocks.
// - Every call can fail with a short message for people; a failed call makes nothing and takes
//   nothing (an entry handed to a failed append is dropped).
// - An entry that is never placed is freed when its pointer goes; a placed entry belongs to its
//   menu, and a menu's entries go with it. Entries and menus come only from this shell, and a
//   shell is only handed its own.
// - The id text of an item or submenu comes back unchanged with a click on it.
// - Labels come cleaned for a native menu: no control characters, at most 90 characters, and
//   every '&' doubled, so that none marks a keyboard accelerator. The entry shows "&&" as one
//   '&' (Windows menus do so themselves; a toolkit that has no '&' accelerators undoes the
//   doubling). No entry gets an accelerator.
// - A disabled item is shown greyed and cannot be clicked. Submenus are always enabled.
// - Icons are RGBA images (4 bytes a pixel, straight alpha, rows from top to bottom), copied by the
//   shell during the call; the tray hands 16 x 16 images. Turning the bytes into a menu icon can
//   fail like any other step (Windows: a bitmap the system refuses).

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/result.h"

namespace murla::desktop {

struct MenuIcon {
    std::span<const std::uint8_t> rgba;  // width * height * 4 bytes
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A menu: the tray's top-level menu, or the inside of a submenu.
class Menu {
public:
    virtual ~Menu() = default;
};

// One entry made by the shell: an item, a submenu or a separator.
class MenuEntry {
public:
    virtual ~MenuEntry() = default;
};

using MenuPtr = std::unique_ptr<Menu>;
using MenuEntryPtr = std::unique_ptr<MenuEntry>;

class MenuShell {
public:
    virtual ~MenuShell() = default;

    // An empty top-level menu.
    virtual Result<MenuPtr> make_menu() = 0;

    // A plain item: no icon.
    virtual Result<MenuEntryPtr> make_item(std::string_view id, std::string_view label, bool enabled) = 0;

    // An item with a small icon beside its label.
    virtual Result<MenuEntryPtr> make_icon_item(std::string_view id, std::string_view label, bool enabled,
                                                const MenuIcon& icon) = 0;

    // An enabled, empty submenu, with an icon or none (null).
    virtual Result<MenuEntryPtr> make_submenu(std::string_view id, std::string_view label, const MenuIcon* icon) = 0;

    virtual Result<MenuEntryPtr> make_separator() = 0;

    // Places `entry` at the end of `menu`.
    virtual Result<void> append(Menu& menu, MenuEntryPtr entry) = 0;

    // Places `entry` at the end of `submenu`, an entry from make_submenu (placed or not).
    virtual Result<void> append_to_submenu(MenuEntry& submenu, MenuEntryPtr entry) = 0;
};

}  // namespace murla::desktop
