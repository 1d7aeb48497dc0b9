#include "main/tray_icon.h"

#include "gui/app_icon_images.h"

namespace murla {

Result<std::shared_ptr<platform::StatusIcon>> make_tray_icon() {
    return platform::make_status_icon(tray_icon_id, gui::app_icon_image(status::Light::NotRunning),
                                      tray_icon_first_tooltip);
}

void refresh_tray_icon(platform::StatusIcon& icon, const tray::TrayRefresh& job) {
    if (job.redraw_icon) (void)icon.set_image(gui::app_icon_image(job.model.light));
    (void)icon.set_tooltip(job.model.tooltip);
}

}  // namespace murla
