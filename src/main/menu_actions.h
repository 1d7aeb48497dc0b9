#pragma once
// What the tray menu's clicks do in the running program: the window, the exit, the daemons, the
// root's folder and server page, and the file actions.

#include "desktop/desktop_app.h"
#include "tray/menu_clicks.h"

namespace murla {

tray::MenuApp make_menu_actions(desktop::AppHandle app);

}  // namespace murla
