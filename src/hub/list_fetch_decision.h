#pragma once
// When the list refresher asks a root's daemon again for its open conflicts or its recently
// deleted items. Pure functions of a root's record and the time: no lock, no clock, no threads.
//
// For a connected root, per list, the first rule that applies decides:
// 1. a fetch of this list is under way: no fetch;
// 2. a connection delivered its first status since the last fetch (the first connection
//    included), or the list is wanted: fetch;
// 3. the stored answer is an error, the daemon reports no `feed_down`, and the last fetch is more
//    than 299 s old: fetch;
// 4. otherwise it looks at the recent changes that are new since the last fetch (those before the
//    one it saw then; all of them when that one is unknown or has dropped off the list):
//    - deleted items: fetch when the last fetch is more than 59 s old and a new change is a
//      removal;
//    - open conflicts: fetch when a new change is a conflict, or a move or removal of a path that
//      is a listed conflict's `copy_display` or `original_display`, or a folder above one.
// A root that is not connected is passed over.

#include <cstdint>
#include <string>
#include <vector>

#include "hub/hub.h"

namespace murla::hub {

// An error answer is asked again once its fetch is older than this many seconds.
inline constexpr std::uint64_t list_error_retry_age = 299;
// New removals ask the deleted list again at most once in this many seconds (and one more).
inline constexpr std::uint64_t deleted_list_spacing = 59;

// One list of one root to fetch.
struct ListFetchOrder {
    std::string root_id;
    ListKind list = ListKind::Conflicts;

    bool operator==(const ListFetchOrder&) const = default;
};

// Whether `list` of `root` is to be fetched at `now` (Unix seconds).
bool list_fetch_due(const RootState& root, ListKind list, std::int64_t now);

// Every fetch to start at `now`: roots in order, for each the open conflicts before the deleted
// items.
std::vector<ListFetchOrder> list_fetches_due(const HubState& state, std::int64_t now);

// The bookkeeping of a fetch that starts: the newest recent change and the connection count it
// saw, when it was asked, under way, no longer wanted.
void mark_list_fetch_started(RootState& root, ListKind list, std::int64_t now);

}  // namespace murla::hub
