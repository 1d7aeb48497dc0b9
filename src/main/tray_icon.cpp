#include "main/tray_icon.h"

#include <fmt/format.h>

#include <utility>

#include "glyph/app_icon.h"
#include "gui/app_icon_images.h"
#include "log/log.h"
#include "desktop/desktop_menu.h"
#include "tray/menu_hooks.h"
#include "tray/refresh_tray.h"
#include "tray/tray_menu.h"

namespace murla {

Result<std::shared_ptr<platform::StatusIcon>> make_tray_icon() {
    return platform::make_status_icon(tray_icon_id, gui::app_icon_image(status::Light::NotRunning), tray_icon_first_tooltip);
}

void refresh_tray_icon(platform::StatusIcon& icon, platform::MenuShell& shell, const tray::TrayRefresh& job) {
    tray::RefreshParts<platform::MenuPtr> parts;
    parts.paint_icon = [](status::Light light) { return glyph::paint_app_icon(light).bytes; };
    parts.set_image = [&icon](const std::vector<std::uint8_t>& rgba, int width, int height) {
        return icon.set_image(platform::RgbaImage{width, height, rgba});
    };
    parts.set_tooltip = [&icon](const std::string& text) { return icon.set_tooltip(text); };
    parts.build_menu = [&shell](const tray::TrayModel& model,
                                std::uint64_t generation) -> Result<tray::BuiltMenu<platform::MenuPtr>> {
        Result<tray::TrayMenu> built = tray::build_tray_menu(shell, model, generation);
        if (!built) return std::move(built).take_error();
        return tray::BuiltMenu<platform::MenuPtr>{std::move(built->menu), built->recent_position};
    };
    parts.set_menu = [&icon](const platform::MenuPtr& menu) { return icon.set_menu(*menu); };
    parts.find_recent_activity_submenu = [](const platform::MenuPtr& menu, std::size_t position) {
        if (Result<void> marked = platform::mark_recent_submenu(*menu, position); !marked) {
            log::log_line(fmt::format(fmt::runtime(tray::cannot_find_recent_text), marked.error()));
        }
    };
    parts.read_menu_item_ids = [](const platform::MenuPtr& menu) {
        if (Result<void> read = platform::read_menu_item_ids(*menu); !read) {
            log::log_line(fmt::format(fmt::runtime(tray::cannot_read_ids_text), read.error()));
        }
    };
    tray::refresh_tray(job, parts);
}

}  // namespace murla
