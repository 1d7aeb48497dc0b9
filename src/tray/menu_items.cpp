/*
 * Decides which symbol an item id earns and makes menu entries through the shell. Each factory
 * cleans the label with registry::menu_label and draws a fresh RGBA image: either a grey symbol
 * chosen by DARK_MENU_ICONS or a status-light dot. It wraps that image as a desktop::MenuIcon for
 * the shell call. Items without a symbol fall back to the shell's text-only entry, and status
 * lines always get a dot.
 */
#include "tray/menu_items.h"

#include <utility>

#include "glyph/colours.h"
#include "registry/text.h"
#include "tray/menu_ids.h"

namespace murla::tray {

// Starts false, so symbols are drawn for the light theme until the flag is stored.
std::atomic<bool> DARK_MENU_ICONS{false};

namespace {

using glyph::MenuGlyph;

desktop::MenuIcon icon_of(const glyph::RgbaImage& image) { return {image.bytes, image.width, image.height}; }

glyph::RgbaImage draw_symbol(MenuGlyph symbol) {
    return glyph::draw_menu_glyph(symbol, glyph::symbol_colour(DARK_MENU_ICONS.load()), glyph::menu_icon_size);
}

glyph::RgbaImage draw_dot(status::Light light) { return glyph::draw_light_dot(light, glyph::menu_icon_size); }

Result<MenuEntryPtr> make_dot_item(MenuShell& shell, std::string_view id, std::string_view label,
                                   status::Light light) {
    const glyph::RgbaImage dot = draw_dot(light);
    // Dot items are always enabled, whatever the light.
    return shell.make_icon_item(id, registry::menu_label(label), true, icon_of(dot));
}

}  // namespace

std::optional<MenuGlyph> menu_glyph_kind(std::string_view id) {
    const menu_ids::IdParts parts = menu_ids::split_id(id);
    // Without ':' only the four whole words match; "deleted" or "note" get nothing.
    if (!parts.has_colon) {
        if (id == menu_ids::settings) return MenuGlyph::Settings;
        if (id == menu_ids::update) return MenuGlyph::Update;
        if (id == menu_ids::recent) return MenuGlyph::Recent;
        if (id == menu_ids::quit) return MenuGlyph::Quit;
        return std::nullopt;
    }
    // The fixed menu ids are checked before heads, because the head "menu" alone earns no symbol;
    // "menu:other" gets none.
    if (id == menu_ids::menu_deleted) return MenuGlyph::Deleted;
    if (id == menu_ids::menu_problems) return MenuGlyph::Problems;
    if (id == menu_ids::menu_conflicts) return MenuGlyph::Conflicts;
    const std::string_view head = parts.head;
    // Any tail is accepted after these heads, even an empty one: "sync:" gets the sync symbol,
    // while "conflict:a:1" and "root:a" get none.
    if (head == menu_ids::open) return MenuGlyph::Open;
    if (head == menu_ids::sync) return MenuGlyph::Sync;
    if (head == menu_ids::pause) return MenuGlyph::Pause;
    if (head == menu_ids::resume) return MenuGlyph::Resume;
    if (head == menu_ids::folder) return MenuGlyph::Folder;
    if (head == menu_ids::web) return MenuGlyph::Web;
    return std::nullopt;
}

Result<MenuEntryPtr> make_menu_item(MenuShell& shell, std::string_view id, std::string_view label, bool enabled) {
    if (const auto symbol = menu_glyph_kind(id)) return make_action_icon_item(shell, id, label, enabled, *symbol);
    return shell.make_item(id, registry::menu_label(label), enabled);
}

Result<MenuEntryPtr> make_menu_item_owned(MenuShell& shell, const std::string& id, std::string_view label,
                                          bool enabled) {
    return make_menu_item(shell, id, label, enabled);
}

Result<MenuEntryPtr> make_action_icon_item(MenuShell& shell, std::string_view id, std::string_view label,
                                           bool enabled, MenuGlyph symbol) {
    const std::string cleaned = registry::menu_label(label);
    const glyph::RgbaImage image = draw_symbol(symbol);
    return shell.make_icon_item(id, cleaned, enabled, icon_of(image));
}

Result<MenuEntryPtr> make_submenu_with_icon(MenuShell& shell, std::string_view id, std::string_view label,
                                            const SubmenuIcon& icon) {
    const std::string cleaned = registry::menu_label(label);
    // A symbol and a light are each drawn into a local image whose icon is passed by address; the
    // monostate case passes nullptr, giving a submenu without an icon.
    if (const auto* symbol = std::get_if<MenuGlyph>(&icon)) {
        const glyph::RgbaImage image = draw_symbol(*symbol);
        const desktop::MenuIcon drawn = icon_of(image);
        return shell.make_submenu(id, cleaned, &drawn);
    }
    if (const auto* light = std::get_if<status::Light>(&icon)) {
        const glyph::RgbaImage image = draw_dot(*light);
        const desktop::MenuIcon drawn = icon_of(image);
        return shell.make_submenu(id, cleaned, &drawn);
    }
    return shell.make_submenu(id, cleaned, nullptr);
}

Result<MenuEntryPtr> make_red_dot_item(MenuShell& shell, std::string_view text) {
    // Always the error light, drawn as a dot rather than in the symbol colour.
    return make_dot_item(shell, menu_ids::line_registry, text, status::Light::Error);
}

Result<MenuEntryPtr> make_status_line_item(MenuShell& shell, const status::TrayRootEntry& root) {
    // For example, root_id "7f3a" gives "line:7f3a", labelled with the root's line and coloured by
    // its light.
    return make_dot_item(shell, menu_ids::with_tail(menu_ids::line, root.root_id), root.label, root.light);
}

Result<MenuEntryPtr> make_recent_submenu(MenuShell& shell) {
    return make_submenu_with_icon(shell, menu_ids::recent, "Recent activity", MenuGlyph::Recent);
}

Result<MenuEntryPtr> make_separator(MenuShell& shell) { return shell.make_separator(); }

}  // namespace murla::tray
