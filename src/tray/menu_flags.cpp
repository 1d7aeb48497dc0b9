/*
 * Defines the popup-open stamp and the deferral flag, and decides whether a menu opened under 600
 * s ago still holds back models.
 */
#include "tray/menu_flags.h"

#include "status/progress_words.h"

namespace murla::tray {

std::atomic<std::int64_t> MENU_OPENED_AT{0};
std::atomic<bool> MENU_REBUILD_DEFERRED{false};

bool menu_holds_models(std::int64_t opened_at, std::int64_t now) {
    return opened_at != 0 && status::saturating_difference(now, opened_at) < menu_hold_seconds;
}

}  // namespace murla::tray
