#pragma once
// The tray's icon in the notification area as start-up makes it, and what each job of the hub
// loop does to it on the main thread: the image when the job asks for a redraw, the tooltip always.
// (The menu joins here when it is built.)

#include <memory>

#include "platform/result.h"
#include "platform/status_icon.h"
#include "tray/hub_loop.h"

namespace murla {

inline constexpr const char* tray_icon_id = "murla";
inline constexpr const char* tray_icon_first_tooltip = "Murla";

// The icon "murla" with the image of the light "not running" and the tooltip "Murla". Main thread.
Result<std::shared_ptr<platform::StatusIcon>> make_tray_icon();

// The first steps of a refresh, on the main thread: the image of the model's light when
// `job.redraw_icon` is set, then the tooltip. Failures of the shell are dropped.
void refresh_tray_icon(platform::StatusIcon& icon, const tray::TrayRefresh& job);

}  // namespace murla
