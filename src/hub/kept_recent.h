#pragma once
// How much of a daemon's list of recent changes the hub keeps.
//
// A daemon may report a hundred thousand recent changes in every status, several megabytes of
// objects that would stay in memory for as long as that status is the root's last one. The hub
// keeps the newest `hub_recent_limit` of them and the count of those it dropped, so that what the
// daemon reported can still be told (the page's "{n} older changes, not shown here").
//
//     const std::uint64_t dropped = keep_newest_recent(status.recent, hub_recent_limit);

#include <cstddef>
#include <cstdint>
#include <vector>

#include "daemon/records.h"

namespace murla::hub {

// No view shows more than 100 recent changes of a root (the page shows a root's newest 100, the
// tray menu the newest 100 of all roots), and the list refresher looks only at the changes that
// came since its last pass, the newest ones. Ten times what is shown leaves room for changes
// whose path is not shown and for many changes between two passes of the refresher.
inline constexpr std::size_t hub_recent_limit = 1000;

// The positions of the `limit` newest changes of a list (by time; of equal times the earlier in
// the list), in the list's order.
std::vector<std::size_t> newest_positions(const std::vector<daemon::Activity>& recent, std::size_t limit);

// Leaves the `limit` newest changes of `recent` (as `newest_positions` picks them) in the list's
// order and frees the memory of the others; returns how many it dropped.
std::uint64_t keep_newest_recent(std::vector<daemon::Activity>& recent, std::size_t limit);

}  // namespace murla::hub
