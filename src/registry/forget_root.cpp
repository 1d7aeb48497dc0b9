/*
 * Takes one root off the registry file when a person asks. It first refuses if the shown folder's
 * root-id file names that root again. Otherwise it opens "roots.lock" in the registry's folder and
 * keeps trying it through wait_for_lock, using the given clock and pause. Once locked, it reads
 * and parses the file afresh, removes only the entries equal to the shown one in all four members,
 * and writes the whole list back through the atomic writer. The lock stays held from the
 * successful try until `lock` goes out of scope when the function returns.
 */
#include "registry/forget_root.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fmt/format.h>

#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/read_file.h"
#include "registry/atomic_write.h"
#include "registry/root_id.h"
#include "registry/roots_file.h"
#include "registry/text.h"

namespace murla::registry {
namespace {

// False for an empty last name, "." or "..", as in "/" or "data/.". Such a path gives forget_root
// no folder in which to place the lock.
bool has_folder(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    return !name.empty() && name != "." && name != "..";
}

}  // namespace

// The default clock and pause. wait_for_lock reaches time only through LockWaiting, so any other
// pair of functions decides how waiting passes.
LockWaiting LockWaiting::system() {
    return {[] { return std::chrono::steady_clock::now(); },
            [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
}

// Matches on all four members, not on id or path alone. An entry edited since the tray showed it
// stays, and the count comes back 0. Every copy of the shown entry goes.
std::size_t remove_root_entries(std::vector<RootEntry>& entries, const RootEntry& shown) {
    const auto equal = [&](const RootEntry& entry) {
        return entry.root_id == shown.root_id && entry.server == shown.server && entry.added == shown.added &&
               platform::same_path(entry.path, shown.path);
    };
    const auto removed = std::remove_if(entries.begin(), entries.end(), equal);
    // remove_if moves the kept entries to the front, so the tail it leaves is exactly the matches.
    // For example, 5 entries with 2 matches give end - removed = 2.
    const auto count = static_cast<std::size_t>(entries.end() - removed);
    entries.erase(removed, entries.end());
    return count;
}

std::string cannot_write_message(const std::filesystem::path& path, std::string_view error) {
    return fmt::format("cannot write {}: {}", path_text(path), error);
}

Result<void> wait_for_lock(const std::function<platform::LockAttempt()>& try_lock, std::string_view lock_text,
                           const LockWaiting& waiting) {
    using Outcome = platform::LockAttempt::Outcome;
    // Timing starts before the first try, so the 10 s limit covers the whole wait.
    const auto first_try = waiting.now();
    for (;;) {
        const platform::LockAttempt attempt = try_lock();
        if (attempt.outcome == Outcome::Locked) return {};
        if (attempt.outcome == Outcome::Failed)
            return fail(fmt::format("cannot lock {}: {}", lock_text, platform::os_error_text(attempt.error)));
        // Checked only after a try that neither locked nor failed. A lock freed just before a try
        // is still taken; the first refusal after more than 10 s gives up.
        if (waiting.now() - first_try > lock_give_up_after)
            return fail(fmt::format("another program has held {} for {} seconds; nothing was taken off", lock_text,
                                    lock_give_up_after.count()));
        waiting.pause(lock_retry_pause);
    }
}

Result<std::string> forget_root(const std::filesystem::path& registry, const RootEntry& shown,
                                const LockWaiting& waiting) {
    const std::string shown_text = path_text(shown.path);
    const std::string registry_text = path_text(registry);

    // The folder holds this root again: nothing to forget, and no lock file is touched.
    if (const auto id = read_root_id(shown.path); id && *id == shown.root_id)
        return fail(fmt::format("{} holds this root again, so it stays on the list: nothing was taken off", shown_text));

    // Refused before any lock file is opened.
    if (!has_folder(registry)) return fail(fmt::format("{} is in no folder", registry_text));
    // Every program that rewrites the registry locks this same file beside it, so the path must
    // not change.
    const std::filesystem::path lock_path = registry.parent_path() / "roots.lock";
    const std::string lock_text = path_text(lock_path);

    auto lock = platform::LockFile::open(lock_path);
    if (!lock) return fail(fmt::format("cannot open {}: {}", lock_text, lock.error()));
    // Opening and locking fail separately: a failed open reports its own error, while a refused
    // lock waits up to the limit.
    if (auto locked = wait_for_lock([&] { return lock->try_lock(); }, lock_text, waiting); !locked)
        return std::move(locked).take_error();

    // From here to the end the lock is held; it is released when `lock` closes.
    auto bytes = platform::read_file_if_present(registry);
    if (!bytes) return fail(fmt::format("cannot read {}: {}", registry_text, bytes.error()));
    // A registry gone by the time the lock is held reports the system's missing-file text, not
    // "already off".
    if (!bytes->has_value())
        return fail(fmt::format("cannot read {}: {}", registry_text, platform::os_error_text(ENOENT)));

    // A file that does not parse is left exactly as it is, never rewritten.
    auto parsed = parse_registry(**bytes);
    if (!parsed)
        return fail(fmt::format("{} does not read as a list of roots ({}); nothing was taken off", registry_text,
                                parsed.error()));
    Registry& list = *parsed;

    // Loose test: the same id or the same path. Neither means the root is already gone, which
    // counts as success.
    const bool listed = std::any_of(list.roots.begin(), list.roots.end(), [&](const RootEntry& entry) {
        return entry.root_id == shown.root_id || platform::same_path(entry.path, shown.path);
    });
    if (!listed) return fmt::format("{} was already off this device's list of roots.", shown_text);

    // Listed but with no exact match means the entry differs from what was shown. Nothing the
    // person did not see is removed.
    if (remove_root_entries(list.roots, shown) == 0)
        return fail(fmt::format(
            "{} changed in the list since it was shown; nothing was taken off, so look again", shown_text));

    auto text = serialize_registry(list);
    // The file has not been touched yet, so a failed serialisation leaves it as read.
    if (!text) return fail(cannot_write_message(registry, text.error()));
    if (auto written = write_file_atomically(registry, *text); !written)
        return fail(cannot_write_message(registry, written.error()));

    return fmt::format(
        "{} is off this device's list of roots. Nothing in it or on the server changed, and should the root come "
        "back, its daemon lists it again when it starts.",
        shown_text);
}

}  // namespace murla::registry
