#pragma once
// Two process-wide values shared by the hub loop's thread and the main thread's tray refresh,
// read and swapped atomically. Plain atomics: nothing to destroy when detached threads outlive
// main.

#include <atomic>
#include <cstdint>

namespace murla::tray {

// Unix seconds at which the tray's popup menu opened (at least 1), 0 while it is closed. Set by
// the main thread as a menu loop begins and ends.
extern std::atomic<std::int64_t> MENU_OPENED_AT;

// Raised by the tray refresh when it left the menu alone because the popup was open; the hub
// loop swaps it back to false at the start of its next pass and then hands its model over anew.
extern std::atomic<bool> MENU_REBUILD_DEFERRED;

// A menu open for this long no longer holds back new models.
inline constexpr std::int64_t menu_hold_seconds = 600;

// Whether a menu opened at `opened_at` (0: closed) still holds back new models at `now`.
bool menu_holds_models(std::int64_t opened_at, std::int64_t now);

}  // namespace murla::tray
