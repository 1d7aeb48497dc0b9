#include "hub/list_fetch_decision.h"

#include <algorithm>
#include <span>

namespace murla::hub {

namespace {

using daemon::Activity;
using daemon::ChangeKind;

// Seconds from `asked_at` to `now`; 0 when the clock reads earlier than then.
std::uint64_t age(std::int64_t now, std::uint64_t asked_at) {
    const std::uint64_t at = now < 0 ? 0 : static_cast<std::uint64_t>(now);
    return at > asked_at ? at - asked_at : 0;
}

bool stored_error(const RootState& root, ListKind list) {
    if (list == ListKind::Conflicts) return root.conflicts && !root.conflicts->result.ok();
    return root.deleted && !root.deleted->result.ok();
}

// The recent changes before the one seen at the last fetch (newest first); all of them when it
// is unknown or no longer on the list (also when more changes than the hub keeps came since).
std::span<const Activity> new_activities(const std::vector<Activity>& recent, const std::optional<Activity>& seen) {
    auto end = recent.end();
    if (seen) end = std::find(recent.begin(), recent.end(), *seen);
    return {recent.begin(), end};
}

// The change touched the text's path itself or a folder above it.
bool touches(std::string_view listed, std::string_view path) {
    if (listed == path) return true;
    return listed.size() > path.size() && listed.starts_with(path) && listed[path.size()] == '/';
}

bool touches_a_listed_conflict(const RootState& root, std::string_view path) {
    if (!root.conflicts || !root.conflicts->result.ok()) return false;
    const std::vector<daemon::OpenConflict>& listed = root.conflicts->result.value();
    return std::any_of(listed.begin(), listed.end(), [&](const daemon::OpenConflict& conflict) {
        return touches(conflict.copy_display, path) ||
               (conflict.original_display && touches(*conflict.original_display, path));
    });
}

ListFetch& list_fetch_of(RootState& root, ListKind list) {
    return list == ListKind::Conflicts ? root.conflicts_fetch : root.deleted_fetch;
}

const ListFetch& list_fetch_of(const RootState& root, ListKind list) {
    return list == ListKind::Conflicts ? root.conflicts_fetch : root.deleted_fetch;
}

}  // namespace

bool list_fetch_due(const RootState& root, ListKind list, std::int64_t now) {
    const auto* connected = std::get_if<connection::Connected>(&root.connection);
    if (!connected) return false;
    const daemon::DaemonStatus& status = *connected->status;
    const ListFetch& fetch = list_fetch_of(root, list);

    if (fetch.in_flight) return false;
    if (fetch.seen_connection != root.connections || fetch.wanted) return true;
    if (stored_error(root, list) && !status.feed_down && age(now, fetch.asked_at) > list_error_retry_age) return true;

    const std::span<const Activity> fresh = new_activities(status.recent, fetch.seen_activity);
    const auto any = [&](auto&& test) { return std::any_of(fresh.begin(), fresh.end(), test); };
    if (list == ListKind::Deleted) {
        return age(now, fetch.asked_at) > deleted_list_spacing &&
               any([](const Activity& change) { return change.change == ChangeKind::Removed; });
    }
    return any([&](const Activity& change) {
        switch (change.change) {
            case ChangeKind::Conflict:
                return true;
            case ChangeKind::Moved:
            case ChangeKind::Removed:
                return touches_a_listed_conflict(root, change.path);
            case ChangeKind::Added:
            case ChangeKind::Changed:
            case ChangeKind::Metadata:
                break;
        }
        return false;
    });
}

std::vector<ListFetchOrder> list_fetches_due(const HubState& state, std::int64_t now) {
    std::vector<ListFetchOrder> due;
    for (const RootState& root : state.roots) {
        for (const ListKind list : {ListKind::Conflicts, ListKind::Deleted}) {
            if (list_fetch_due(root, list, now)) due.push_back({root.entry.root_id, list});
        }
    }
    return due;
}

void mark_list_fetch_started(RootState& root, ListKind list, std::int64_t now) {
    ListFetch& fetch = list_fetch_of(root, list);
    fetch.seen_activity.reset();
    if (const auto* connected = std::get_if<connection::Connected>(&root.connection)) {
        if (!connected->status->recent.empty()) fetch.seen_activity = connected->status->recent.front();
    }
    fetch.seen_connection = root.connections;
    fetch.asked_at = now < 0 ? 0 : static_cast<std::uint64_t>(now);
    fetch.in_flight = true;
    fetch.wanted = false;
}

}  // namespace murla::hub
