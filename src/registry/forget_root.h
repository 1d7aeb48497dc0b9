#pragma once
// Taking one root off "roots.json" when a person asks for it, under the registry's write lock
// "roots.lock" beside it, which every program that rewrites the registry holds while it does so.
// The file is read afresh under the lock, only the shown entry is taken off, and the rest is
// written back whole through the atomic writer. Runs on a worker, never on the main thread; may
// wait a little over 10 s for the lock.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lock_file.h"
#include "platform/result.h"
#include "registry/root_entry.h"

namespace murla::registry {

inline constexpr std::chrono::milliseconds lock_retry_pause{10};
inline constexpr std::chrono::seconds lock_give_up_after{10};

// The clock that measures the wait for "roots.lock", and the pause between tries.
struct LockWaiting {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> pause;

    // The monotonic clock and a real sleep.
    static LockWaiting system();
};

// Takes the shown entry (exactly as the tray showed it) off the registry at `registry`.
// Success: "{path} is off this device's list of roots. ..." or "{path} was already off this
// device's list of roots.". Otherwise the refusal or failure text: "{path} holds this root again,
// so it stays on the list: nothing was taken off", "{registry} is in no folder", "cannot open
// {lock}: {}", "cannot lock {lock}: {}", "another program has held {lock} for 10 seconds; nothing
// was taken off", "cannot read {registry}: {}", "{registry} does not read as a list of roots ({});
// nothing was taken off", "{path} changed in the list since it was shown; nothing was taken off,
// so look again", "cannot write {registry}: {}". Every outcome but the taking off leaves the file
// as it was.
Result<std::string> forget_root(const std::filesystem::path& registry, const RootEntry& shown,
                                const LockWaiting& waiting = LockWaiting::system());

// Removes every entry equal to `shown` in all four members (the path by same_path, "root_id" and
// "server" exactly, "added" as numbers), keeping the order of the others. Gives how many it removed.
std::size_t remove_root_entries(std::vector<RootEntry>& entries, const RootEntry& shown);

// "cannot write {path}: {error}".
std::string cannot_write_message(const std::filesystem::path& path, std::string_view error);

// One try of `try_lock`, then a pause of 10 ms before each further try while another holds the
// lock; gives up at the first refused try after more than 10 s since the first. Nothing on success;
// otherwise "cannot lock {lock}: {}" or "another program has held {lock} for 10 seconds; nothing
// was taken off".
Result<void> wait_for_lock(const std::function<platform::LockAttempt()>& try_lock, std::string_view lock_text,
                           const LockWaiting& waiting);

}  // namespace murla::registry
