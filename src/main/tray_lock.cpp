/*
 * take_tray_lock makes the data directory and opens the lock file, then loops over try_lock. If
 * the lock is taken, it returns Held with the file. On an error it returns Failed. If another
 * process holds the lock, a normal start gives up at once, while a restarted tray sleeps
 * retry_wait and tries again until its wait has run out.
 */
#include "main/tray_lock.h"

#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "platform/os_error.h"
#include "registry/text.h"

namespace murla {

TrayLock take_tray_lock(const std::optional<std::filesystem::path>& data_dir, bool restarted,
                        const TrayLockTiming& timing) {
    // Every failure before the first attempt returns Failed, which the caller logs before starting
    // anyway.
    if (!data_dir) return tray_lock::Failed{"no home directory"};
    std::error_code made;
    std::filesystem::create_directories(*data_dir, made);
    if (made) {
        return tray_lock::Failed{
            fmt::format("cannot make {}: {}", registry::path_text(*data_dir), platform::os_error_text(made.value()))};
    }
    const std::filesystem::path path = *data_dir / tray_lock_file_name;
    Result<platform::LockFile> opened = platform::LockFile::open(path);
    if (!opened) return tray_lock::Failed{fmt::format("cannot open {}: {}", registry::path_text(path), opened.error())};
    platform::LockFile file = std::move(*opened);

    const auto began = std::chrono::steady_clock::now();
    for (;;) {
        const platform::LockAttempt attempt = file.try_lock();
        switch (attempt.outcome) {
            case platform::LockAttempt::Outcome::Locked:
                return tray_lock::Held{std::move(file)};
            case platform::LockAttempt::Outcome::Failed:
                return tray_lock::Failed{
                    fmt::format("cannot lock {}: {}", registry::path_text(path), platform::os_error_text(attempt.error))};
            case platform::LockAttempt::Outcome::HeldByAnother:
                break;
        }
        // Integer division counts whole units of `timing.second`. With defaults, 14.9 s elapsed
        // gives 14, so trying goes on; at 15 it stops. That comes to about 150 tries at 100 ms
        // each.
        const auto whole_seconds = (std::chrono::steady_clock::now() - began) / timing.second;
        // A tray that was not restarted gives up after its first attempt.
        if (!restarted || whole_seconds >= restarted_lock_wait.count()) return tray_lock::OtherTray{};
        std::this_thread::sleep_for(timing.retry_wait);
    }
}

}  // namespace murla
