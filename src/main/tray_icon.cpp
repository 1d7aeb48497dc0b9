/*
 * Connects the platform-neutral refresh_tray to the desktop's status icon and menus.
 * refresh_tray_icon fills a RefreshParts with callbacks for painting the image, setting the image
 * and tooltip, building and installing the menu, and marking its parts, then runs the job through
 * them. The callbacks capture `icon` and `shell` by reference, so they are valid only during this
 * call.
 */
#include "main/tray_icon.h"

#include <fmt/format.h>

#include <utility>

#include "glyph/app_icon.h"
#include "gui/app_icon_images.h"
#include "log/log.h"
#include "desktop/dark_theme_gtk.h"
#include "desktop/desktop_menu.h"
#include "tray/menu_hooks.h"
#include "tray/refresh_tray.h"
#include "tray/tray_menu.h"

namespace murla {

Result<std::shared_ptr<desktop::StatusIcon>> make_tray_icon() {
    // The first image is the "not running" light; it stays until a refresh job repaints it.
    return desktop::make_status_icon(tray_icon_id, gui::app_icon_image(status::Light::NotRunning), tray_icon_first_tooltip);
}

void refresh_tray_icon(desktop::StatusIcon& icon, desktop::MenuShell& shell, const tray::TrayRefresh& job) {
    tray::RefreshParts<desktop::MenuPtr> parts;
    parts.paint_icon = [](status::Light light) { return glyph::paint_app_icon(light).bytes; };
    // The painted RGBA bytes are wrapped together with the width and height the refresh passes
    // along.
    parts.set_image = [&icon](const std::vector<std::uint8_t>& rgba, int width, int height) {
        return icon.set_image(desktop::RgbaImage{width, height, rgba});
    };
    parts.set_tooltip = [&icon](const std::string& text) { return icon.set_tooltip(text); };
    parts.apply_dark_theme = desktop::apply_dark_theme;
    parts.build_menu = [&shell](const tray::TrayModel& model,
                                std::uint64_t generation) -> Result<tray::BuiltMenu<desktop::MenuPtr>> {
        Result<tray::TrayMenu> built = tray::build_tray_menu(shell, model, generation);
        // A menu that cannot be built passes its error on to refresh_tray.
        if (!built) return std::move(built).take_error();
        // The recent-activity position is kept with the menu so find_recent_activity_submenu can
        // mark that submenu later.
        return tray::BuiltMenu<desktop::MenuPtr>{std::move(built->menu), built->recent_position};
    };
    parts.set_menu = [&icon](const desktop::MenuPtr& menu) { return icon.set_menu(*menu); };
    parts.find_recent_activity_submenu = [](const desktop::MenuPtr& menu, std::size_t position) {
        // Failing to mark the submenu or to read the item ids is only logged; the menu is used all
        // the same.
        if (Result<void> marked = desktop::mark_recent_submenu(*menu, position); !marked) {
            log::log_line(fmt::format(fmt::runtime(tray::cannot_find_recent_text), marked.error()));
        }
    };
    parts.read_menu_item_ids = [](const desktop::MenuPtr& menu) {
        if (Result<void> read = desktop::read_menu_item_ids(*menu); !read) {
            log::log_line(fmt::format(fmt::runtime(tray::cannot_read_ids_text), read.error()));
        }
    };
    tray::refresh_tray(job, parts);
}

}  // namespace murla
