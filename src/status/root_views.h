#pragma once
// Each root as the window's page and the tray menu show it: flat records built from a copy of the
// hub's records, with every word and every time already written out. Neither builder touches the
// hub; the page's views also look at the disk (root-id files, the conflicts' two versions).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/records.h"
#include "hub/hub.h"
#include "hub/kept_recent.h"
#include "settings/settings.h"
#include "status/explain.h"
#include "status/light.h"

namespace murla::status {

// One recent change of a connected root. Its paths are views of those in the daemon's status,
// which the root's view holds (`RootView::daemon_status`): a snapshot carries ten thousand paths,
// and they are not copied.
struct ActivityView {
    daemon::Time time = 0;
    daemon::Direction direction = daemon::Direction::Up;
    daemon::ChangeKind change = daemon::ChangeKind::Added;
    std::string_view path;
    std::optional<std::string_view> to;
    std::string when;   // local time of `time`
    // What the row shows, where that is not the path (and " → " and the new one) as the daemon
    // wrote it: `shown_change_path` of each. None for the common path, so that it is not copied.
    std::optional<std::string> shown;

    bool operator==(const ActivityView&) const = default;
};

// One open conflict, with what is on this device now.
struct ConflictView {
    std::uint64_t seq = 0;
    daemon::Time time = 0;
    std::string device_name;
    std::string copy_display;
    std::optional<std::string> original_display;
    std::string when;            // local time of `time`
    bool copy_here = false;      // the conflict names a copy and something is at that path
    bool original_here = false;  // the same for the original
    bool can_swap = false;       // both are here and of one kind

    bool operator==(const ConflictView&) const = default;
};

// The last stored answer to "which conflicts are open".
struct ConflictsView {
    std::uint64_t at = 0;  // Unix seconds at which the answer was stored
    std::string at_when;   // local time of `at`
    std::optional<std::string> error;
    std::vector<ConflictView> open;  // the newest `page_conflicts_limit`; empty when the answer is an error
    std::uint64_t more = 0;          // open conflicts the daemon listed beyond those

    bool operator==(const ConflictsView&) const = default;
};

// One root for the page, members in the order the page's snapshot writes them.
struct RootView {
    std::string root_id;
    std::string name;
    std::string path;
    std::string server;
    Light light = Light::NotRunning;
    std::string light_word;
    std::string headline;
    bool up = false;             // connected
    bool gone = false;           // not connected, and its folder no longer holds this root
    bool paused_by_you = false;  // connected and paused by a person
    std::string version;         // the daemon's version while connected
    std::vector<ProblemView> problems;
    std::vector<ActivityView> recent;       // the newest `page_recent_limit`, in the daemon's order
    std::optional<ConflictsView> conflicts;  // none while no answer is stored
    std::uint64_t recent_more = 0;           // recent changes the daemon reported beyond those
    // Not written: the daemon's status while connected, which the paths of `recent` lie in.
    std::optional<hub::connection::SharedStatus> daemon_status;

    bool operator==(const RootView&) const = default;
};

// One root for the tray menu.
struct TrayRootEntry {
    std::string root_id;
    std::string name;
    std::string label;  // "{name}: {status line}", the name shortened to fit a menu line
    bool connected = false;
    bool paused = false;  // connected and paused by a person
    Light light = Light::NotRunning;
    bool has_server = false;  // `root_server` names one

    bool operator==(const TrayRootEntry&) const = default;
};

// The server whose page "Open in browser" opens, in the window and the menu alike: the registry
// entry's, else (while connected) the daemon's; empty when neither names one.
std::string root_server(const hub::RootState& root);

// Whether the window and the menu list a recent change: each path it names is made of names below
// its root as the change's actions read them (platform::relative_names: no "..", no NUL) and names
// something there. A change that leads out of its root is listed by neither.
bool change_listed(const daemon::Activity& activity);

// The path, relative to the root, that a change's actions act on: the new path of a move that has
// one, else its path.
std::string_view change_target(const daemon::Activity& activity);

// A listed change's relative path as a row shows it: its names joined by "/" (so "/a//b" shows as
// the "a/b" that the actions reach), each control character shown (registry::controls_shown).
std::string shown_change_path(std::string_view relative);
// Whether `shown_change_path` gives the path as it is written: printable ASCII names joined by "/".
bool shown_as_written(std::string_view relative);

// The most recent changes a root's view carries: the page shows no more, and a daemon may report
// a hundred thousand, which would make every answer of the page's poll tens of megabytes.
inline constexpr std::size_t page_recent_limit = 100;

// The most of each of a root's other lists the page carries, the newest (skips: the first), each
// with the count of the others. A person settles conflicts a few at a time: the others come
// forward as those are settled. The deleted items are the rows an answer to the page's "deleted"
// carries unless the page asks for more: it shows as many more at each "Show more", and its
// search looks through all of them.
inline constexpr std::size_t page_conflicts_limit = hub::hub_conflicts_limit;  // the hub keeps no more
inline constexpr std::size_t page_not_applied_limit = hub::hub_not_applied_limit;  // the hub keeps no more
inline constexpr std::size_t page_skips_limit = hub::hub_skips_limit;              // the hub keeps no more
inline constexpr std::size_t page_deleted_limit = 200;

// One view per record, in the same order; times written on `clock`, today's without a date.
std::vector<RootView> build_root_views(const std::vector<hub::RootState>& roots, daemon::Time now,
                                       settings::Clock clock);
// The same on the clock of the settings store.
std::vector<RootView> build_root_views(const std::vector<hub::RootState>& roots, daemon::Time now);

std::vector<TrayRootEntry> build_tray_root_entries(const std::vector<hub::RootState>& roots, daemon::Time now,
                                                   settings::Clock clock);
std::vector<TrayRootEntry> build_tray_root_entries(const std::vector<hub::RootState>& roots, daemon::Time now);

}  // namespace murla::status
