#pragma once
// The single-instance lock: one running tray per user holds the exclusive lock of "tray.lock" in
// the user data directory for as long as it runs. The file stays empty, is created when missing and
// is never deleted; its descriptor is close-on-exec, so a process the tray starts never holds it.
//
// A tray that an older tray started on its way out (its environment has "MURLA_TRAY_RESTARTED")
// waits for the old one to let go: it tries again every 100 ms for up to 15 s.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/lock_file.h"

namespace murla {

inline constexpr std::string_view tray_lock_file_name = "tray.lock";
// Present (with any value) in the environment of a tray that the tray itself started.
inline constexpr std::string_view restarted_variable = "MURLA_TRAY_RESTARTED";
inline constexpr std::chrono::seconds restarted_lock_wait{15};
inline constexpr std::chrono::milliseconds lock_retry_wait{100};

struct TrayLockTiming {
    // How long one second of the restarted tray's wait lasts (tests shorten it).
    std::chrono::nanoseconds second = std::chrono::seconds(1);
    std::chrono::nanoseconds retry_wait = lock_retry_wait;
};

namespace tray_lock {
struct Held {  // this process holds the lock until the file is dropped
    platform::LockFile file;
};
struct OtherTray {};  // another tray of this user holds it
struct Failed {       // the lock could not be tried: why, for people
    std::string text;
};
}  // namespace tray_lock

using TrayLock = std::variant<tray_lock::Held, tray_lock::OtherTray, tray_lock::Failed>;

// Takes the lock in `data_dir` (none: there is no user data directory, "no home directory"),
// creating the directory with its missing parents. A `restarted` tray keeps trying while fewer
// than 15 whole seconds have passed since it began.
TrayLock take_tray_lock(const std::optional<std::filesystem::path>& data_dir, bool restarted,
                        const TrayLockTiming& timing = {});

}  // namespace murla
