#include "main/tray_icon.h"

#include "gui/placeholder_app_icon.h"

namespace murla {

// TEMPORARY: placeholder_app_icon stands in for the glyph library's paint_app_icon.

Result<std::shared_ptr<platform::StatusIcon>> make_tray_icon() {
    return platform::make_status_icon(tray_icon_id, gui::placeholder_app_icon(status::Light::NotRunning),
                                      tray_icon_first_tooltip);
}

void refresh_tray_icon(platform::StatusIcon& icon, const tray::TrayRefresh& job) {
    if (job.redraw_icon) (void)icon.set_image(gui::placeholder_app_icon(job.model.light));
    (void)icon.set_tooltip(job.model.tooltip);
}

}  // namespace murla
