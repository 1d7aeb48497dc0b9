/*
 * Tests the rules that decide when a root's conflicts list or deleted list is due for a fetch, the
 * order in which due fetches across a hub come out, and what starting a fetch records. Each table
 * case begins from the same settled root, changes one thing and checks both lists at one clock
 * value, so every due or not-due answer comes from that single change. The cases cover the
 * connection state, the wanted and in-flight flags, a 300 s retry of stored errors, a 60 s spacing
 * of deleted-list fetches after removals, and which recent changes touch a listed conflict.
 */
#include "hub/list_fetch_decision.h"

#include <functional>

#include <gtest/gtest.h>

namespace murla::hub {
namespace {

using daemon::Activity;
using daemon::ChangeKind;

// Builds a downward change with no target and a default time of 100. That is newer than `older` at
// 50, so a change built here counts as new against the settled root's seen change.
Activity change(ChangeKind kind, std::string path, daemon::Time time = 100) {
    return {time, daemon::Direction::Down, kind, std::move(path), std::nullopt};
}

// The newest recent change when the settled root's lists were fetched. Both fetches record it as
// their seen change, and "new" means anything ahead of it in the recent list.
const Activity older = change(ChangeKind::Added, "old.txt", 50);

// Only the two display paths are set. The move and removal cases compare changed paths against
// these.
daemon::OpenConflict conflict(std::string copy_display, std::optional<std::string> original_display = {}) {
    daemon::OpenConflict c;
    c.copy_display = std::move(copy_display);
    c.original_display = std::move(original_display);
    return c;
}

// A connected root whose both lists were fetched at 1000 on its current connection, when `older`
// was the newest recent change: nothing is due until something happens.
RootState settled() {
    // Connections is 1 and both fetches saw connection 1, so no new connection is pending.
    // Asked-at and results at 1000 are the base for the time cases: 1300 is 300 s later, 1060 is
    // 60 s later.
    RootState root = new_root_state({"/r", "r", "s", 0});
    daemon::DaemonStatus status;
    status.recent = {older};
    root.connection = connection::Connected{status};
    root.connections = 1;
    // Both fetches get identical markers, so any setup that touches only one list shows up in only
    // one expected column.
    for (ListFetch* fetch : {&root.conflicts_fetch, &root.deleted_fetch}) {
        fetch->seen_connection = 1;
        fetch->seen_activity = older;
        fetch->asked_at = 1000;
    }
    // The listed copy "docs/report.txt" is what the cases about moving "docs", "doc" and "docs2"
    // are measured against.
    root.conflicts = FetchedList<daemon::OpenConflict>{1000, std::vector{conflict("docs/report.txt")}};
    root.deleted = FetchedList<daemon::DeletedItem>{1000, std::vector<daemon::DeletedItem>{}};
    return root;
}

// Requires the root to be connected, since std::get on another alternative throws. Edits go
// through edit() on the stored status.
daemon::DaemonStatus& status(RootState& root) { return std::get<connection::Connected>(root.connection).status.edit(); }

// Puts changes newer than `older` at the head of the recent list.
std::function<void(RootState&)> new_changes(std::vector<Activity> changes) {
    return [changes](RootState& root) {
        auto& recent = status(root).recent;
        // Inserting at the front keeps `older` behind the new entries, so they sit ahead of the
        // seen change and count as new.
        recent.insert(recent.begin(), changes.begin(), changes.end());
    };
}

// Only the results become failures. Their fetch time stays at 1000, so the retry cases measure 300
// s from there.
void both_errors(RootState& root) {
    root.conflicts->result = fail("cannot reach the daemon: x");
    root.deleted->result = fail("the daemon did not answer within 600 s");
}

// `conflicts` and `deleted` are the answers expected from list_fetch_due for each list at `now`.
struct Case {
    const char* what;
    std::function<void(RootState&)> setup;
    std::int64_t now;
    bool conflicts;
    bool deleted;
};

TEST(ListFetchDecision, Table) {
    // A Moved change at the default time 100, ahead of `older`. For example, moved("docs") is due
    // for conflicts because "docs" is the folder above the listed "docs/report.txt", while
    // moved("doc") only shares leading letters and is not due.
    const auto moved = [](std::string path) { return new_changes({change(ChangeKind::Moved, std::move(path))}); };
    const std::vector<Case> cases = {
        {"settled, nothing new", [](RootState&) {}, 5000, false, false},

        // connection
        {"connecting", [](RootState& r) { r.connection = connection::Connecting{}; r.connections = 0; r.conflicts_fetch = r.deleted_fetch = {}; }, 5000, false, false},
        {"not running, a new connection pending", [](RootState& r) { r.connection = connection::NotRunning{"no daemon answers", 1}; r.connections = 2; }, 5000, false, false},
        {"untrusted, wanted", [](RootState& r) { r.connection = connection::Untrusted{"x", 1}; r.deleted_fetch.wanted = true; }, 5000, false, false},
        {"unreachable with old errors", [](RootState& r) { both_errors(r); r.connection = connection::Unreachable{"x", 1}; }, 5000, false, false},
        {"first connection", [](RootState& r) { r.conflicts_fetch = r.deleted_fetch = {}; r.conflicts.reset(); r.deleted.reset(); }, 0, true, true},
        {"the daemon restarted", [](RootState& r) { r.connections = 2; }, 1001, true, true},
        {"a new connection while the conflicts are under way", [](RootState& r) { r.connections = 2; r.conflicts_fetch.in_flight = true; }, 1001, false, true},

        // requests
        {"deleted items wanted", [](RootState& r) { r.deleted_fetch.wanted = true; }, 1001, false, true},
        {"open conflicts wanted", [](RootState& r) { r.conflicts_fetch.wanted = true; }, 1001, true, false},
        {"wanted while under way", [](RootState& r) { r.deleted_fetch.wanted = r.deleted_fetch.in_flight = true; }, 1001, false, false},

        // stale errors
        {"errors asked 300 s ago", both_errors, 1300, true, true},
        {"errors asked 299 s ago", both_errors, 1299, false, false},
        {"errors while the server is unreachable", [](RootState& r) { both_errors(r); status(r).feed_down = "offline"; }, 100000, false, false},
        {"lists asked long ago", [](RootState&) {}, 100000, false, false},
        {"no answers yet, asked long ago", [](RootState& r) { r.conflicts.reset(); r.deleted.reset(); }, 100000, false, false},
        {"errors, the clock now before the fetch", both_errors, 10, false, false},
        {"an error under way", [](RootState& r) { both_errors(r); r.conflicts_fetch.in_flight = true; }, 1300, false, true},

        // removals and the deleted list's spacing
        {"a new removal 30 s after", new_changes({change(ChangeKind::Removed, "x")}), 1030, false, false},
        {"a new removal 59 s after", new_changes({change(ChangeKind::Removed, "x")}), 1059, false, false},
        {"a new removal 60 s after", new_changes({change(ChangeKind::Removed, "x")}), 1060, false, true},
        {"a removal behind others", new_changes({change(ChangeKind::Added, "y"), change(ChangeKind::Removed, "x")}), 1060, false, true},
        {"new additions, changes and metadata", new_changes({change(ChangeKind::Added, "docs"), change(ChangeKind::Changed, "docs/report.txt"), change(ChangeKind::Metadata, "docs")}), 5000, false, false},

        // conflicts
        {"a new conflict", new_changes({change(ChangeKind::Conflict, "x")}), 1001, true, false},
        {"a move of the folder above a listed conflict", moved("docs"), 1001, true, false},
        {"a move of a folder with a longer name", [&](RootState& r) { moved("docs")(r); r.conflicts->result = std::vector{conflict("docs2/report.txt")}; }, 1001, false, false},
        {"a move of a name that only begins the same", moved("doc"), 1001, false, false},
        {"a move of the conflict's copy itself", moved("docs/report.txt"), 1001, true, false},
        {"a removal of the folder above the original", [](RootState& r) { new_changes({change(ChangeKind::Removed, "old")})(r); r.conflicts->result = std::vector{conflict("a (conflict).txt", "old/a.txt")}; }, 1030, true, false},
        {"a move of a folder below the copy", moved("docs/report.txt/x"), 1001, false, false},
        {"a move by a listed conflict whose answer is an error", [&](RootState& r) { moved("docs")(r); r.conflicts->result = fail("x"); }, 1001, false, false},
        {"a move by a listed conflict that has no answer yet", [&](RootState& r) { moved("docs")(r); r.conflicts.reset(); }, 1001, false, false},

        // what counts as new
        {"the conflict was seen at the last fetch", [](RootState& r) { status(r).recent = {change(ChangeKind::Added, "a", 60), change(ChangeKind::Conflict, "b", 55), older}; r.conflicts_fetch.seen_activity = status(r).recent[1]; }, 1001, false, false},
        {"the seen change dropped off the list", [](RootState& r) { status(r).recent = {change(ChangeKind::Added, "a", 60), change(ChangeKind::Conflict, "b", 55)}; }, 1001, true, false},
        {"no change seen at the last fetch", [](RootState& r) { status(r).recent.push_back(change(ChangeKind::Conflict, "b", 40)); r.conflicts_fetch.seen_activity.reset(); }, 1001, true, false},
        {"the seen change differs only in its target", [](RootState& r) { status(r).recent = {change(ChangeKind::Removed, "z", 40)}; Activity seen = change(ChangeKind::Removed, "z", 40); seen.to = "w"; r.deleted_fetch.seen_activity = seen; }, 1060, false, true},
        {"an empty recent list", [](RootState& r) { status(r).recent.clear(); }, 5000, false, false},
    };
    // Each case starts from a fresh settled root, so setups never build on one another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RootState root = settled();
        c.setup(root);
        // Both lists are asked at the same clock, which shows where their rules part. For example,
        // a removal 60 s after the fetch makes only the deleted list due.
        EXPECT_EQ(list_fetch_due(root, ListKind::Conflicts, c.now), c.conflicts);
        EXPECT_EQ(list_fetch_due(root, ListKind::Deleted, c.now), c.deleted);
    }
}

// Due fetches follow the order of the roots in the state, conflicts before deleted within a root.
// Roots with nothing due add no entries.
TEST(ListFetchDecision, FetchesComeInRootOrderConflictsFirst) {
    HubState state;
    for (const char* id : {"a", "b", "c", "d"}) {
        RootState root = settled();
        root.entry.root_id = id;
        state.roots.push_back(root);
    }
    // Connections 2 against the seen 1 is a new connection, so both lists of "a" are due.
    state.roots[0].connections = 2;                                       // both
    state.roots[1].connection = connection::NotRunning{"x", 1};           // none: not connected
    state.roots[1].connections = 2;
    state.roots[2].deleted_fetch.wanted = true;                           // deleted only
    state.roots[3].connections = 5;                                       // both
    state.roots[3].deleted_fetch.in_flight = true;                        // but deleted is under way
    // Root "d" has a new connection, but its deleted fetch is already under way, so only its
    // conflicts appear.
    EXPECT_EQ(list_fetches_due(state, 2000), (std::vector<ListFetchOrder>{{"a", ListKind::Conflicts},
                                                                          {"a", ListKind::Deleted},
                                                                          {"c", ListKind::Deleted},
                                                                          {"d", ListKind::Conflicts}}));
    // An empty hub yields an empty list.
    EXPECT_TRUE(list_fetches_due(HubState{}, 2000).empty());
}

TEST(ListFetchDecision, AStartedFetchRemembersWhatItSaw) {
    RootState root = settled();
    new_changes({change(ChangeKind::Conflict, "x", 70)})(root);
    root.connections = 3;
    root.conflicts_fetch.wanted = true;
    const ListFetch deleted_before = root.deleted_fetch;

    // Starting a fetch records the newest recent change (the conflict at 70), the current
    // connection count 3 and the start time 4321. The expected value also has the fetch in flight
    // and the earlier request gone, and the other list is left untouched.
    mark_list_fetch_started(root, ListKind::Conflicts, 4321);
    EXPECT_EQ(root.conflicts_fetch, (ListFetch{change(ChangeKind::Conflict, "x", 70), 3, 4321, true, false}));
    EXPECT_EQ(root.deleted_fetch, deleted_before);
    EXPECT_FALSE(list_fetch_due(root, ListKind::Conflicts, 100000));

    // Once the worker is done, nothing is due until something new happens.
    root.conflicts_fetch.in_flight = false;
    // Even 99 000 s later nothing is due. The fetch saw the current change and connection, and its
    // stored result is no error to retry.
    EXPECT_FALSE(list_fetch_due(root, ListKind::Conflicts, 100000));

    status(root).recent.clear();
    // With an empty recent list the seen change is empty. The expected asked-at of 0 shows that a
    // negative start time is stored as 0.
    mark_list_fetch_started(root, ListKind::Deleted, -5);
    EXPECT_EQ(root.deleted_fetch, (ListFetch{std::nullopt, 3, 0, true, false}));
}

}  // namespace
}  // namespace murla::hub
