#pragma once
// How much of a daemon's lists the hub keeps.
//
// A daemon may report a hundred thousand recent changes or changes not applied in every status,
// several megabytes of objects that would stay in memory for as long as that status is the root's
// last one. The hub keeps the newest `hub_recent_limit` recent changes, the newest
// `hub_not_applied_limit` changes not applied and the first `hub_skips_limit` skips, and the count
// of those it dropped, so that what the daemon reported can still be told (the page's "{n} older
// changes, not shown here", "And {n} more not applied here").
//
//     const KeptCounts dropped = keep_status_lists(status);

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "daemon/records.h"

namespace murla::hub {

// No view shows more than 100 recent changes of a root (the page shows a root's newest 100, the
// tray menu the newest 100 of all roots), and the list refresher looks only at the changes that
// came since its last pass, the newest ones. Ten times what is shown leaves room for changes
// whose path is not shown and for many changes between two passes of the refresher.
inline constexpr std::size_t hub_recent_limit = 1000;

// Changes not applied and skips are only shown, each as a problem of its root: the hub keeps as
// many as the page shows (the menu shows fewer). Open conflicts are shown and acted on, a few at a
// time: the hub keeps the newest the page shows, and the others come forward as those are
// settled and the list is asked again.
inline constexpr std::size_t hub_not_applied_limit = 200;
inline constexpr std::size_t hub_skips_limit = 200;
inline constexpr std::size_t hub_conflicts_limit = 200;

// The positions of the `limit` newest items of a list (by `time_of(item)`; of equal times the
// earlier in the list), in the list's order. Any list read by position will do.
template <class List, class TimeOf>
std::vector<std::size_t> newest_positions_by(const List& list, std::size_t limit, TimeOf time_of) {
    std::vector<std::size_t> kept;
    if (list.size() <= limit) {
        kept.resize(list.size());
        std::iota(kept.begin(), kept.end(), std::size_t{0});
        return kept;
    }
    if (limit == 0) return kept;
    // The time of the limit-th newest: every later item is kept, and of that time as many as
    // there is room for, the earliest in the list first.
    std::vector<daemon::Time> times;
    times.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) times.push_back(time_of(list[i]));
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(limit - 1), times.end(),
                     std::greater<>());
    const daemon::Time edge = times[limit - 1];
    std::size_t newer = 0;
    for (std::size_t i = 0; i < list.size(); ++i) newer += time_of(list[i]) > edge ? 1 : 0;
    std::size_t room_at_edge = limit - newer;
    kept.reserve(limit);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const daemon::Time time = time_of(list[i]);
        if (time > edge) {
            kept.push_back(i);
        } else if (time == edge && room_at_edge > 0) {
            kept.push_back(i);
            --room_at_edge;
        }
    }
    return kept;
}

// The time by which an item of each list counts as newer.
inline daemon::Time time_of(const daemon::Activity& activity) { return activity.time; }
inline daemon::Time time_of(const daemon::OpenConflict& conflict) { return conflict.time; }
inline daemon::Time time_of(const daemon::NotApplied& item) { return item.since; }

// The positions of the `limit` newest items of a list, as above by `time_of`.
template <class T>
std::vector<std::size_t> newest_positions(const std::vector<T>& list, std::size_t limit) {
    return newest_positions_by(list, limit, [](const T& item) { return time_of(item); });
}

// Leaves the items at `positions` (ascending) in the list's order and frees the memory of the
// others; returns how many it dropped.
template <class T>
std::uint64_t keep_positions(std::vector<T>& list, const std::vector<std::size_t>& positions) {
    if (positions.size() == list.size()) return 0;
    std::vector<T> kept;
    kept.reserve(positions.size());
    for (const std::size_t i : positions) kept.push_back(std::move(list[i]));
    const std::uint64_t dropped = list.size() - kept.size();
    list = std::move(kept);  // the old list, with every dropped item, is freed here
    return dropped;
}

// Leaves the `limit` newest changes of `recent` (as `newest_positions` picks them) in the list's
// order and frees the memory of the others; returns how many it dropped.
std::uint64_t keep_newest_recent(std::vector<daemon::Activity>& recent, std::size_t limit);

// What `keep_status_lists` dropped of each list.
struct KeptCounts {
    std::uint64_t recent_dropped = 0;
    std::uint64_t not_applied_dropped = 0;
    std::uint64_t skips_dropped = 0;
};

// Cuts a status's lists to what the hub keeps: the newest `hub_recent_limit` recent changes, the
// newest `hub_not_applied_limit` changes not applied (by `since`), the first `hub_skips_limit`
// skips; each in the daemon's order.
KeptCounts keep_status_lists(daemon::DaemonStatus& status);

}  // namespace murla::hub
