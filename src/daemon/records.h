#pragma once
// What a daemon tells about its root: its status with the progress of a sync round, and the
// conflict, deleted and undeleted lists. Plain values; the tray only reads them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "daemon/update_status.h"

namespace murla::daemon {

// Unix seconds.
using Time = std::int64_t;

// The most characters (Unicode scalar values) a real path or name holds: a Windows path is at most
// 32,767 long, and Linux allows 4,096 bytes. No path or name a daemon sends is longer.
inline constexpr std::size_t longest_path = 32767;
// Far above any text a daemon words for people (details, messages, skips, reasons, errors).
inline constexpr std::size_t longest_shown_text = 64 * 1024;

enum class SyncPhase { Loading, Journal, Scanning, Deciding, Applying, Uploading, Committing, Recording, Other };

struct Progress {
    Time started = 0;
    std::uint32_t round = 0;
    SyncPhase phase = SyncPhase::Other;
    Time phase_since = 0;
    std::uint64_t entries = 0;
    std::uint64_t entries_known = 0;
    std::uint64_t files_read = 0;
    std::uint64_t bytes_read = 0;
    std::optional<std::string> reading;
    std::uint64_t reading_size = 0;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::uint64_t downloaded = 0;
    std::uint64_t to_download = 0;
    std::uint64_t uploaded = 0;
    std::uint64_t to_upload = 0;
    std::int64_t moved = 0;

    bool operator==(const Progress&) const = default;
};

struct Waiting {
    Time until = 0;
    std::string why;

    bool operator==(const Waiting&) const = default;
};

struct NotApplied {
    std::string path;
    std::string text;
    Time since = 0;

    bool operator==(const NotApplied&) const = default;
};

enum class Direction { Up, Down };
enum class ChangeKind { Added, Changed, Metadata, Moved, Removed, Conflict };

struct Activity {
    Time time = 0;
    Direction direction = Direction::Up;
    ChangeKind change = ChangeKind::Added;
    std::string path;
    std::optional<std::string> to;

    bool operator==(const Activity&) const = default;
};

struct DaemonStatus {
    std::uint32_t pid = 0;
    std::string state;
    std::optional<std::string> detail;
    Time last_sync = 0;
    Time last_synced = 0;
    std::uint64_t head = 0;
    std::uint64_t syncs = 0;
    std::uint64_t watched = 0;
    std::uint64_t unwatched = 0;
    bool watch_limit_reached = false;
    std::optional<std::string> feed_down;
    std::vector<std::string> skips;
    std::optional<Waiting> waiting;
    std::vector<NotApplied> not_applied;
    std::uint64_t not_applied_count = 0;
    std::optional<Time> paused_since;
    bool syncing = false;
    std::optional<Progress> progress;
    std::vector<Activity> recent;
    std::string root;
    std::string root_id;
    std::string server;
    std::string version;
    std::optional<update::Status> update;

    // Not members of the JSON: entries left out at reading because a path in them was longer than
    // any real path. `recent_left_out` counts with the recent changes not kept (the daemon reported
    // `recent.size() + recent_left_out`); the entries of `not_applied` left out are counted in
    // `not_applied_count`, which is at least the entries listed and left out.
    std::uint64_t recent_left_out = 0;
    std::uint64_t not_applied_left_out = 0;

    bool operator==(const DaemonStatus&) const = default;
};

struct OpenConflict {
    std::uint64_t seq = 0;
    Time time = 0;
    std::string device_name;
    std::optional<std::string> copy;
    std::optional<std::string> original;
    std::string copy_display;
    std::optional<std::string> original_display;

    bool operator==(const OpenConflict&) const = default;
};

enum class ItemKind { File, Dir, Symlink };

struct DeletedItem {
    std::string id;
    std::uint64_t seq = 0;
    Time time = 0;
    std::string device_name;
    std::string path;
    ItemKind kind = ItemKind::File;
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    bool folder_gone = false;

    bool operator==(const DeletedItem&) const = default;
};

struct UndeletedItem {
    std::string id;
    std::string path;
    std::string was;
    bool renamed = false;
    std::uint64_t objects = 0;

    bool operator==(const UndeletedItem&) const = default;
};

enum class BadgeState { Synced, Syncing, Warning, Error, Other };

struct BadgeEntry {
    std::string name;
    BadgeState badge = BadgeState::Other;

    bool operator==(const BadgeEntry&) const = default;
};

struct Badges {
    std::string folder;
    std::optional<BadgeState> badge;
    std::vector<BadgeEntry> entries;

    bool operator==(const Badges&) const = default;
};

}  // namespace murla::daemon
