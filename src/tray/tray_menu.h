#pragma once
// The tray menu: one TrayModel turned into the whole native menu of the notification-area icon,
// built anew on every change. From top to bottom: "Quit Murla Tray"; the roots' status lines and
// the registry line; the actions of the one root, or a submenu of actions per root; the lists
// "Conflicts", "Problems", "Recently deleted" and "Recent activity"; the update offer and
// "Settings…". One separator stands between groups that are not empty.
//
// Every item and submenu has an id, what a click hands back (the vocabulary is in tray/menu_ids.h);
// separators have none.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/menu_shell.h"
#include "platform/result.h"
#include "status/root_views.h"
#include "tray/menu_items.h"
#include "tray/tray_model.h"

namespace murla::tray {

// The days of deletions that the daemons keep listing.
inline constexpr int deleted_days_listed = 30;

struct TrayMenu {
    desktop::MenuPtr menu;
    // Where "Recent activity" stands among the top-level entries, from 0, separators counted.
    std::size_t recent_position = 0;
};

// The menu of `model`; its recent lines carry `generation` in their ids. The first failure of the
// shell ends the build with the shell's message, and everything made so far is dropped.
// DARK_MENU_ICONS keeps the model's theme either way. Main thread only.
Result<TrayMenu> build_tray_menu(MenuShell& shell, const TrayModel& model, std::uint64_t generation);

// A root's four actions: "Sync now", "Pause" or "Resume" (both only while its daemon is
// connected), "Open folder", "Open in browser".
Result<std::vector<MenuEntryPtr>> add_root_menu_items(MenuShell& shell, const status::TrayRootEntry& root);

// "menu:conflicts" labelled `label`, holding the notes, the lines and the way to the window.
Result<MenuEntryPtr> build_conflicts_submenu(MenuShell& shell, std::string_view label,
                                             const std::vector<ConflictLine>& lines,
                                             const std::vector<std::string>& notes, std::uint64_t more);

// "Conflicts", or "Conflicts (n)" for n above 0; the same for "Problems".
std::string conflicts_menu_label(std::uint64_t count);
std::string problems_menu_label(std::uint64_t count);

// The menu runs bottom-up: the last group comes first and, inside each group, the last entry
// first. What submenus hold keeps its order.
template <class Entry, std::size_t N>
void reverse_menu_groups(std::array<std::vector<Entry>, N>& groups) {
    for (auto& group : groups) std::reverse(group.begin(), group.end());
    std::reverse(groups.begin(), groups.end());
}

}  // namespace murla::tray
