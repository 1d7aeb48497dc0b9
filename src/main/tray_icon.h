#pragma once
// The tray's icon in the notification area as start-up makes it, and what each job of the hub
// loop does to it on the main thread: the image when the job asks for a redraw, the tooltip
// always, and the menu built anew unless the person has it open.

#include <memory>

#include "desktop/menu_shell.h"
#include "platform/result.h"
#include "desktop/status_icon.h"
#include "tray/hub_loop.h"

namespace murla {

inline constexpr const char* tray_icon_id = "murla";
inline constexpr const char* tray_icon_first_tooltip = "Murla";

// The icon "murla" with the image of the light "not running" and the tooltip "Murla". Main thread.
Result<std::shared_ptr<desktop::StatusIcon>> make_tray_icon();

// One refresh job on the main thread (`refresh_tray` with the desktop's icon and menus).
void refresh_tray_icon(desktop::StatusIcon& icon, desktop::MenuShell& shell, const tray::TrayRefresh& job);

}  // namespace murla
