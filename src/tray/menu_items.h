#pragma once
// The entries of the tray menu and their icons: which item gets which symbol, and the factories
// that clean a label, draw the icon anew and ask the shell for the entry. A symbol is drawn in the
// grey of the person's app theme (DARK_MENU_ICONS); a root's submenu and status line get the dot of
// its light, and the line about the registry of roots a red one. Main thread only.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "glyph/menu_glyph.h"
#include "desktop/menu_shell.h"
#include "platform/result.h"
#include "status/light.h"
#include "status/root_views.h"

namespace murla::tray {

using desktop::MenuEntryPtr;
using desktop::MenuShell;

// Whether this build's symbols are drawn for a dark app theme (#f2f2f2) or a light one (#1c1c1c).
// Stored by build_tray_menu before it makes any entry, read by the factories as they draw.
extern std::atomic<bool> DARK_MENU_ICONS;

// The symbol of an item id: "settings", "update", "recent", "quit" in full; "menu:deleted",
// "menu:problems", "menu:conflicts"; and "open:", "sync:", "pause:", "resume:", "folder:", "web:"
// with any rest (the empty one too). An id is judged by its text before the first ':'; every other
// id has none.
std::optional<glyph::MenuGlyph> menu_glyph_kind(std::string_view id);

// What a submenu shows beside its label: nothing, a symbol, or the status dot of a light.
using SubmenuIcon = std::variant<std::monostate, glyph::MenuGlyph, status::Light>;

// An item with the symbol of its id, or a plain one when the id has none.
Result<MenuEntryPtr> make_menu_item(MenuShell& shell, std::string_view id, std::string_view label, bool enabled);
// The same for an id just built from a root id, a generation or a seq.
Result<MenuEntryPtr> make_menu_item_owned(MenuShell& shell, const std::string& id, std::string_view label,
                                          bool enabled);

// An item with `symbol` drawn at 16 x 16 in the symbol colour of this build.
Result<MenuEntryPtr> make_action_icon_item(MenuShell& shell, std::string_view id, std::string_view label,
                                           bool enabled, glyph::MenuGlyph symbol);

// An enabled, empty submenu.
Result<MenuEntryPtr> make_submenu_with_icon(MenuShell& shell, std::string_view id, std::string_view label,
                                            const SubmenuIcon& icon);

// "line:registry" with the problem's text and the dot of the error light.
Result<MenuEntryPtr> make_red_dot_item(MenuShell& shell, std::string_view text);

// "line:{root_id}" with the root's line and the dot of its light.
Result<MenuEntryPtr> make_status_line_item(MenuShell& shell, const status::TrayRootEntry& root);

// "recent", "Recent activity", with the recent symbol.
Result<MenuEntryPtr> make_recent_submenu(MenuShell& shell);

Result<MenuEntryPtr> make_separator(MenuShell& shell);

}  // namespace murla::tray
