#pragma once
// `APP_HANDLE`: the desktop application's handle, kept process-wide by the set-up hook (first call
// only) for the menu's callbacks, which do nothing while it is empty.

#include <atomic>
#include <mutex>
#include <optional>

#include "platform/desktop_app.h"

namespace murla::gui {

class AppHandleCell {
public:
    // Keeps the handle, the first time only; returns whether this call filled the cell.
    bool fill(platform::AppHandle app);
    // The handle; null before the set-up hook filled the cell.
    platform::AppHandle get() const;

private:
    std::once_flag once_;
    std::atomic<bool> filled_{false};
    platform::AppHandle app_;
};

extern AppHandleCell& APP_HANDLE;

}  // namespace murla::gui
