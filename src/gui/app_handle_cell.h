#pragma once
// `APP_HANDLE`: the desktop application's handle, kept process-wide by the set-up hook (first call
// only) for the menu's callbacks, which do nothing while it is empty. `APP_HANDLE.get()` is null
// before the set-up hook filled it.

#include "desktop/desktop_app.h"
#include "platform/set_once_cell.h"

namespace murla::gui {

using AppHandleCell = platform::SetOnceCell<platform::AppHandle>;

extern AppHandleCell& APP_HANDLE;

}  // namespace murla::gui
