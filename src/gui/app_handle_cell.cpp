#include "gui/app_handle_cell.h"

namespace murla::gui {

bool AppHandleCell::fill(platform::AppHandle app) {
    bool filled_now = false;
    std::call_once(once_, [&] {
        app_ = std::move(app);
        filled_.store(true, std::memory_order_release);
        filled_now = true;
    });
    return filled_now;
}

platform::AppHandle AppHandleCell::get() const {
    if (!filled_.load(std::memory_order_acquire)) return nullptr;
    return app_;
}

// Never destroyed: detached threads may read it until the process ends.
AppHandleCell& APP_HANDLE = *new AppHandleCell();

}  // namespace murla::gui
