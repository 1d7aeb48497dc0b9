/*
 * Builds hub snapshots by hand, passes each with a fixed current time and display sources to
 * build_tray_model, and checks the tray model that comes out. The checks cover the light and
 * tooltip, the problem, conflict, deleted and recent lines with their notes, the cut at 100 with a
 * count of what was left out, and where each recent line acts on disk. The helpers below start
 * from the root states of the status test support and each changes one part: path and id, fetched
 * conflicts or deleted items, or recent activity. The fixture pins the time zone so clock texts
 * are fixed. The last test reads the updater's state file through read_tray_model_sources.
 */
#include "tray/tray_model.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/change_paths.h"
#include "registry/text.h"
#include "settings/scoped_env.h"
#include "status/root_states.h"
#include "status/scoped_environment.h"
#include "support/temp_folder.h"

namespace murla::tray {
namespace {

using settings::Clock;
using status::Light;
using namespace murla::status::testing;
using murla::testing::ScopedEnv;
using murla::testing::TempFolder;
using murla::testing::write_file;
namespace fs = std::filesystem;

// Now: 5 March 2024, 14:07:30 UTC.
const std::int64_t now = utc(2024, 3, 5, 14, 7, 30);
// Earlier on the same day as now, so lines at this time show only the clock, "12:00".
const std::int64_t noon = utc(2024, 3, 5, 12);
// On the day before now, so lines at this time also show the day and month.
const std::int64_t yesterday = utc(2024, 3, 4, 9, 30);

// Sources in the order clock, dark theme, update version: a 24-hour clock, no dark theme and no
// update offered.
const TrayModelSources plain{Clock::H24, false, std::nullopt};

// Sets only the roots, so registry_error and the other snapshot fields keep their defaults.
hub::HubSnapshot snapshot_of(std::vector<hub::RootState> roots) {
    hub::HubSnapshot snapshot;
    snapshot.roots = std::move(roots);
    return snapshot;
}

// Always builds with the same now, so the expected texts depend only on the roots and the sources.
TrayModel model_of(std::vector<hub::RootState> roots, const TrayModelSources& sources = plain) {
    return build_tray_model(snapshot_of(std::move(roots)), now, sources);
}

// Takes the root by value and returns the changed copy. The name shown in lines comes from the
// last part of the path, so "/a/One" shows as "One".
hub::RootState root_at(hub::RootState root, const std::string& path, const std::string& id) {
    root.entry.path = path;
    root.entry.root_id = id;
    return root;
}

// The device defaults to "laptop", which the lines show as "from laptop".
daemon::OpenConflict conflict(std::uint64_t seq, std::int64_t time, std::string copy_display,
                              std::string device = "laptop") {
    daemon::OpenConflict c;
    c.seq = seq;
    c.time = time;
    c.device_name = std::move(device);
    c.copy_display = std::move(copy_display);
    return c;
}

// Every item is by "desk". A folder is given 2 files, so its line reads "2 files". With the
// default 10 bytes a line reads "10 bytes".
daemon::DeletedItem deleted(std::int64_t time, std::string path, daemon::ItemKind kind = daemon::ItemKind::File,
                            std::uint64_t bytes = 10) {
    daemon::DeletedItem item;
    item.id = "d";
    item.time = time;
    item.device_name = "desk";
    item.path = std::move(path);
    item.kind = kind;
    item.bytes = bytes;
    item.files = kind == daemon::ItemKind::Dir ? 2 : 0;
    return item;
}

// Members in the order time, direction, change, path, target. Up is the default direction, which a
// line shows as "↑".
daemon::Activity activity(std::int64_t time, daemon::ChangeKind change, std::string path,
                          std::optional<std::string> to = std::nullopt,
                          daemon::Direction direction = daemon::Direction::Up) {
    return {time, direction, change, std::move(path), std::move(to)};
}

// Wrapping the list as fetched is what makes the model show lines for it rather than an "Asking
// its daemon…" note.
hub::RootState with_conflicts(hub::RootState root, std::vector<daemon::OpenConflict> list) {
    root.conflicts = hub::FetchedList<daemon::OpenConflict>{1, std::move(list)};
    return root;
}

hub::RootState with_deleted(hub::RootState root, std::vector<daemon::DeletedItem> list) {
    root.deleted = hub::FetchedList<daemon::DeletedItem>{1, std::move(list)};
    return root;
}

// A connected, idle root last synced at noon, carrying the given activity. The defaults make it
// the Photos root with id r-photos, the root most tests use.
hub::RootState with_recent(std::vector<daemon::Activity> recent, const std::string& path = "/home/ann/Photos",
                           const std::string& id = "r-photos") {
    daemon::DaemonStatus status = Status("idle").last_synced(noon).get();
    status.recent = std::move(recent);
    return root_at(root_with(hub::connection::Connected{status}), path, id);
}

// With the zone pinned to UTC, the times made by utc(...) format as the clock times the
// expectations spell out.
class TrayModelTest : public ::testing::Test {
protected:
    ScopedTimeZone utc_zone{"UTC"};
};

// With no roots, the light is NotRunning, every list and note is empty and every "more" count is
// zero.
TEST_F(TrayModelTest, NoRoot) {
    const TrayModel model = model_of({});
    EXPECT_EQ(model.light, Light::NotRunning);
    EXPECT_EQ(model.tooltip, "Murla: no roots on this device");
    EXPECT_FALSE(model.daemon_connected);
    EXPECT_TRUE(model.roots.empty());
    EXPECT_TRUE(model.problems.empty());
    EXPECT_TRUE(model.problem_notes.empty());
    EXPECT_TRUE(model.conflicts.empty());
    EXPECT_TRUE(model.conflict_notes.empty());
    EXPECT_TRUE(model.deleted.empty());
    EXPECT_TRUE(model.deleted_notes.empty());
    EXPECT_TRUE(model.recent.empty());
    EXPECT_EQ(model.problems_more + model.conflicts_more + model.deleted_more, 0u);
    EXPECT_FALSE(model.registry_problem);
    EXPECT_FALSE(model.update_available);
}

// One root puts its own state in the tooltip. Several roots give a count and one summary. The
// light takes the state most in need of notice: an error outranks syncing, and a root still
// connecting makes the light NotRunning even when another root is synced.
TEST_F(TrayModelTest, TooltipAndLightByTheNumberOfRoots) {
    struct Case {
        std::vector<hub::RootState> roots;
        std::string tooltip;
        Light light;
    };
    const std::vector<Case> cases = {
        {{connected(Status("idle").last_synced(noon))}, "Murla: Photos: synced at 12:00", Light::Synced},
        {{connected(Status("paused").paused_since(yesterday))}, "Murla: Photos: paused by you since 4 Mar 09:30",
         Light::Paused},
        {{root_at(connected(Status("idle").last_synced(noon)), "/a/One", "r1"),
          root_at(connected(Status("error").detail("disk full")), "/a/Two", "r2"),
          root_at(connected(Status("idle").syncing()), "/a/Three", "r3")},
         "Murla: 3 roots, needs attention",
         Light::Error},
        {{root_at(connected(Status("idle").last_synced(noon)), "/a/One", "r1"),
          root_at(connected(Status("idle").syncing()), "/a/Two", "r2")},
         "Murla: 2 roots, syncing",
         Light::Syncing},
        {{root_at(connected(Status("idle").last_synced(noon)), "/a/One", "r1"), root_at(connecting(), "/a/Two", "r2")},
         "Murla: 2 roots, not running",
         Light::NotRunning},
    };
    for (const Case& c : cases) {
        const TrayModel model = model_of(c.roots);
        EXPECT_EQ(model.tooltip, c.tooltip);
        EXPECT_EQ(model.light, c.light) << c.tooltip;
        ASSERT_EQ(model.roots.size(), c.roots.size());
        // The model keeps the roots in the snapshot's order.
        for (std::size_t i = 0; i < c.roots.size(); ++i) EXPECT_EQ(model.roots[i].root_id, c.roots[i].entry.root_id);
    }
}

// A registry error is copied word for word. The 12-hour clock turns the paused time into "12:00
// PM", and the theme and update version are passed through unchanged.
TEST_F(TrayModelTest, SourcesAndRegistryProblemAreCopied) {
    hub::HubSnapshot snapshot = snapshot_of({connected(Status("paused").paused_since(noon))});
    snapshot.registry_error = "cannot read /x/roots.json: Permission denied (os error 13)";
    const TrayModel model = build_tray_model(snapshot, now, {Clock::H12, true, "0.2.0"});
    EXPECT_EQ(model.registry_problem, snapshot.registry_error);
    EXPECT_TRUE(model.dark_theme);
    EXPECT_EQ(model.update_available, "0.2.0");
    EXPECT_EQ(model.tooltip, "Murla: Photos: paused by you since 12:00 PM");
    EXPECT_TRUE(model.daemon_connected);
}

// For a single root the note is a capitalised phrase. A list not yet fetched gives "Asking…", a
// failed fetch gives "Cannot list them:" with its reason, and a root with no daemon gives the
// no-daemon note. In every case no lines are shown.
TEST_F(TrayModelTest, NotesForOneRootAreCapitalisedPhrases) {
    struct Case {
        hub::RootState root;
        std::vector<std::string> conflict_notes;
        std::vector<std::string> deleted_notes;
    };
    // A connected root whose two fetches both failed, each with its own reason.
    hub::RootState failed = connected(Status());
    failed.conflicts = hub::FetchedList<daemon::OpenConflict>{1, fail("the daemon did not answer within 60 s")};
    failed.deleted = hub::FetchedList<daemon::DeletedItem>{1, fail("cannot reach the daemon: boom")};
    // A root that lost its daemon after its lists were fetched no longer shows them.
    hub::RootState lost = with_deleted(with_conflicts(not_running("gone", noon), {conflict(1, noon, "a.txt")}),
                                       {deleted(noon, "b.txt")});
    const std::vector<Case> cases = {
        {connected(Status()), {"Asking its daemon…"}, {"Asking its daemon, which reads the server's history…"}},
        {failed, {"Cannot list them: the daemon did not answer within 60 s"}, {"Cannot list them: cannot reach the daemon: boom"}},
        {lost, {"No daemon is running to ask"}, {"No daemon is running to ask"}},
        {connecting(), {"No daemon is running to ask"}, {"No daemon is running to ask"}},
    };
    for (const Case& c : cases) {
        const TrayModel model = model_of({c.root});
        EXPECT_EQ(model.conflict_notes, c.conflict_notes);
        EXPECT_EQ(model.deleted_notes, c.deleted_notes);
        EXPECT_TRUE(model.conflicts.empty());
        EXPECT_TRUE(model.deleted.empty());
    }
}

// With several roots each note starts with the root's name and keeps its first letter lower case.
// Music's conflicts failed but its deleted items were never fetched, so its deleted note is still
// "asking".
TEST_F(TrayModelTest, NotesForSeveralRootsNameTheRootAndKeepTheCase) {
    hub::RootState failed = root_at(connected(Status()), "/a/Music", "r2");
    failed.conflicts = hub::FetchedList<daemon::OpenConflict>{1, fail("boom")};
    const TrayModel model = model_of({not_running("gone", noon), failed, root_at(connecting(), "/a/Docs", "r3")});
    EXPECT_EQ(model.conflict_notes, (std::vector<std::string>{"Photos: no daemon is running to ask",
                                                              "Music: cannot list them: boom",
                                                              "Docs: no daemon is running to ask"}));
    EXPECT_EQ(model.deleted_notes, (std::vector<std::string>{"Photos: no daemon is running to ask",
                                                             "Music: asking its daemon, which reads the server's history…",
                                                             "Docs: no daemon is running to ask"}));
    EXPECT_TRUE(model.conflicts.empty());
    EXPECT_TRUE(model.deleted.empty());
    EXPECT_TRUE(model.recent.empty());
}

// With one root, no line names it. The conflict from the day before shows its day and month. A
// folder gets a trailing "/" and its size: 2048 bytes reads as "2.0 KiB". A symlink shows "a
// symlink" with no size. The recent path is the root path joined with the activity's relative
// path.
TEST_F(TrayModelTest, LinesOfOneRootCarryNoRootName) {
    hub::RootState root = with_deleted(
        with_conflicts(with_recent({activity(noon, daemon::ChangeKind::Changed, "docs/a.txt")}),
                       {conflict(7, yesterday, "docs/a (conflict).txt")}),
        {deleted(noon, "old", daemon::ItemKind::Dir, 2048), deleted(noon - 60, "link", daemon::ItemKind::Symlink, 0)});
    const TrayModel model = model_of({root});
    ASSERT_EQ(model.conflicts.size(), 1u);
    EXPECT_EQ(model.conflicts[0], (ConflictLine{"4 Mar 09:30  docs/a (conflict).txt  ·  from laptop", "r-photos", 7}));
    EXPECT_EQ(model.deleted, (std::vector<std::string>{"12:00  old/  ·  2 files, 2.0 KiB, by desk",
                                                       "11:59  link  ·  a symlink, by desk"}));
    ASSERT_EQ(model.recent.size(), 1u);
    EXPECT_EQ(model.recent[0].label, "12:00  ↑ docs/a.txt  ·  changed");
    EXPECT_EQ(model.recent[0].root_path, fs::path("/home/ann/Photos"));
    EXPECT_EQ(model.recent[0].path, fs::path("/home/ann/Photos/docs/a.txt"));
    EXPECT_TRUE(model.conflict_notes.empty());
    EXPECT_TRUE(model.deleted_notes.empty());
}

// Lines from all roots are sorted together, newest first. Music's items at noon + 1 come before
// Photos' items at noon, even though both show "12:00". Each place starts with its root's name.
TEST_F(TrayModelTest, LinesOfSeveralRootsStartWithTheRootsName) {
    const hub::RootState photos = with_deleted(
        with_conflicts(with_recent({activity(noon, daemon::ChangeKind::Added, "a.jpg")}), {conflict(1, noon, "c.jpg")}),
        {deleted(noon, "d", daemon::ItemKind::Dir)});
    const hub::RootState music = with_deleted(
        with_conflicts(with_recent({activity(noon + 1, daemon::ChangeKind::Removed, "b.mp3", std::nullopt,
                                             daemon::Direction::Down)},
                                   "/data/Music", "r-music"),
                       {conflict(2, noon + 1, "e.mp3", "phone")}),
        {deleted(noon + 1, "f.mp3")});
    const TrayModel model = model_of({photos, music});
    EXPECT_EQ(model.conflicts, (std::vector<ConflictLine>{{"12:00  Music/e.mp3  ·  from phone", "r-music", 2},
                                                          {"12:00  Photos/c.jpg  ·  from laptop", "r-photos", 1}}));
    EXPECT_EQ(model.deleted, (std::vector<std::string>{"12:00  Music/f.mp3  ·  10 bytes, by desk",
                                                       "12:00  Photos/d/  ·  2 files, 10 bytes, by desk"}));
    ASSERT_EQ(model.recent.size(), 2u);
    EXPECT_EQ(model.recent[0].label, "12:00  ↓ Music/b.mp3  ·  removed");
    EXPECT_EQ(model.recent[0].path, fs::path("/data/Music/b.mp3"));
    EXPECT_EQ(model.recent[1].label, "12:00  ↑ Photos/a.jpg  ·  added");
    EXPECT_EQ(model.recent[1].path, fs::path("/home/ann/Photos/a.jpg"));
}

// The 80 x's push the place past 64 characters. The middle is cut so that the tail, "/end.txt",
// stays, and conflict and recent lines cut it the same way.
TEST_F(TrayModelTest, LongPlacesAreShortenedInTheMiddle) {
    const std::string long_name = "folder/" + std::string(80, 'x') + "/end.txt";
    const TrayModel model =
        model_of({with_conflicts(with_recent({activity(noon, daemon::ChangeKind::Added, long_name)}),
                                 {conflict(1, noon, long_name)})});
    const std::string place = registry::ellipsize_middle(long_name, 64);
    EXPECT_EQ(model.conflicts.at(0).label, "12:00  " + place + "  ·  from laptop");
    EXPECT_EQ(model.recent.at(0).label, "12:00  ↑ " + place + "  ·  added");
    EXPECT_TRUE(place.ends_with("/end.txt"));
}

// Each change kind maps to its own word and each direction to its own arrow. A move shows its
// target when there is one. Paths are normalised ("./x//y/./z" becomes "x/y/z") and a leading "/"
// is dropped. A newline is shown as "⏎" but kept in the path. A path that leaves the root, names
// no file or holds a NUL drops the row, and so does a move with either side bad. Dots inside a
// name, such as "..hidden", are kept.
TEST_F(TrayModelTest, RecentWordsArrowsAndPaths) {
    struct Case {
        daemon::Activity activity;
        std::string label;      // empty: not listed
        std::string full_path;  // under /home/ann/Photos
    };
    using K = daemon::ChangeKind;
    const std::vector<Case> cases = {
        {activity(noon, K::Added, "a"), "12:00  ↑ a  ·  added", "a"},
        {activity(noon, K::Changed, "a", std::nullopt, daemon::Direction::Down), "12:00  ↓ a  ·  changed", "a"},
        {activity(noon, K::Metadata, "a"), "12:00  ↑ a  ·  metadata changed", "a"},
        {activity(noon, K::Moved, "old/a", "new/a"), "12:00  ↑ new/a  ·  moved", "new/a"},
        {activity(noon, K::Moved, "old/a"), "12:00  ↑ old/a  ·  moved", "old/a"},
        {activity(noon, K::Removed, "a"), "12:00  ↑ a  ·  removed", "a"},
        {activity(noon, K::Conflict, "a (conflict)"), "12:00  ↑ a (conflict)  ·  conflict copy made", "a (conflict)"},
        // A row shows the path its actions act on, and the window lists the same rows.
        {activity(noon, K::Changed, "./x//y/./z"), "12:00  ↑ x/y/z  ·  changed", "x/y/z"},
        {activity(noon, K::Changed, "/etc/passwd"), "12:00  ↑ etc/passwd  ·  changed", "etc/passwd"},
        {activity(noon, K::Changed, "line\nbreak"), "12:00  ↑ line\u23CEbreak  ·  changed", "line\nbreak"},
        {activity(noon, K::Changed, "a/../../etc/passwd"), "", ""},
        {activity(noon, K::Changed, ".."), "", ""},
        {activity(noon, K::Changed, "./"), "", ""},
        {activity(noon, K::Changed, std::string("nul\0x", 5)), "", ""},
        {activity(noon, K::Moved, "fine", "x/../y"), "", ""},
        {activity(noon, K::Moved, "../outside", "inside"), "", ""},
        {activity(noon, K::Changed, "..hidden/a..b"), "12:00  ↑ ..hidden/a..b  ·  changed", "..hidden/a..b"},
        {activity(noon, K::Changed, "back\\slash"), "12:00  ↑ back\\slash  ·  changed", "back\\slash"},
    };
    for (const Case& c : cases) {
        const TrayModel model = model_of({with_recent({c.activity})});
        // An empty label in the table means the row must not appear at all.
        if (c.label.empty()) {
            EXPECT_TRUE(model.recent.empty()) << c.activity.path;
            continue;
        }
        ASSERT_EQ(model.recent.size(), 1u) << c.activity.path;
        EXPECT_EQ(model.recent[0].label, c.label);
        EXPECT_EQ(model.recent[0].path.string(), "/home/ann/Photos/" + c.full_path);
        EXPECT_EQ(model.recent[0].root_path.string(), "/home/ann/Photos");
    }
}

// The menu's Recent activity lists what the window's lists, and each line acts where the window's
// row does: the same number of items, the same paths.
TEST_F(TrayModelTest, RecentLinesAreTheWindowsRows) {
    using K = daemon::ChangeKind;
    // Ten plain rows, one second apart, followed by four odd paths.
    std::vector<daemon::Activity> recent;
    for (int i = 0; i < 10; ++i) recent.push_back(activity(noon - i, K::Added, "docs/" + std::to_string(i) + ".txt"));
    // This row and the next both leave the root and are dropped. The last two are kept, which
    // leaves 12 rows.
    recent.push_back(activity(noon - 20, K::Changed, "../escape.txt"));
    recent.push_back(activity(noon - 21, K::Moved, "a.txt", "../x.txt"));
    recent.push_back(activity(noon - 22, K::Changed, "/etc/passwd"));
    recent.push_back(activity(noon - 23, K::Changed, "line\nbreak.txt"));
    const std::vector<hub::RootState> roots = {with_recent(recent)};
    const TrayModel model = model_of(roots);
    // The window's own row builder, run on the same roots, so that the two lists can be compared
    // path by path.
    const std::vector<status::RootView> views = status::build_root_views(roots, now, Clock::H24);

    std::vector<std::string> menu;
    for (const RecentLine& line : model.recent) menu.push_back(line.path.string());
    std::vector<std::string> window;
    for (const status::ActivityView& row : views[0].recent) {
        // Where the page's click acts: the row's path, or the new one of a move.
        const std::string_view where = row.change == K::Moved && row.to ? *row.to : row.path;
        // The dereference relies on every row the window keeps joining inside the root.
        window.push_back(*files::join_inside_root(views[0].path, where));
    }
    // Ten plain rows plus etc/passwd and the line-break row.
    EXPECT_EQ(menu.size(), 12u);
    EXPECT_EQ(menu, window);
    EXPECT_EQ(menu[10], "/home/ann/Photos/etc/passwd");
    EXPECT_EQ(views[0].recent[10].shown, "etc/passwd");
    EXPECT_NE(model.recent[10].label.find(" etc/passwd "), std::string::npos) << model.recent[10].label;
    EXPECT_EQ(menu[11], "/home/ann/Photos/line\nbreak.txt");
    EXPECT_EQ(views[0].recent[11].shown, "line\u23CEbreak.txt");
    EXPECT_NE(model.recent[11].label.find(" line\u23CEbreak.txt "), std::string::npos) << model.recent[11].label;
}

// The 121 rows come from one root. The newest row, "../left-out", is dropped, and the connecting
// root adds none. Times run noon - 1000 + i, so after the newest-first sort the cut at 100 keeps
// rows 119 down to 20.
TEST_F(TrayModelTest, RecentComesFromConnectedRootsOnlyNewestFirstAndCutAt100) {
    std::vector<daemon::Activity> many;
    for (int i = 0; i < 120; ++i) many.push_back(activity(noon - 1000 + i, daemon::ChangeKind::Added, std::to_string(i)));
    many.push_back(activity(noon + 5, daemon::ChangeKind::Added, "../left-out"));
    const TrayModel model = model_of({with_recent(many, "/a/One", "r1"), root_at(connecting(), "/a/Two", "r2")});
    ASSERT_EQ(model.recent.size(), 100u);
    EXPECT_TRUE(model.recent.front().label.ends_with("One/119  ·  added")) << model.recent.front().label;
    EXPECT_TRUE(model.recent.back().label.ends_with("One/20  ·  added")) << model.recent.back().label;
}

TEST_F(TrayModelTest, ConflictsAreNewestFirstStableAndCutAt100) {
    // 120 conflicts in two roots; two of the same time keep the order they were gathered in.
    std::vector<daemon::OpenConflict> first;
    std::vector<daemon::OpenConflict> second;
    // Both roots use the same 60 times, noon - 200 + i, so every time appears twice.
    for (std::uint64_t i = 0; i < 60; ++i) first.push_back(conflict(i, noon - 200 + static_cast<std::int64_t>(i), "a"));
    for (std::uint64_t i = 0; i < 60; ++i) second.push_back(conflict(100 + i, noon - 200 + static_cast<std::int64_t>(i), "b"));
    const TrayModel model = model_of({with_conflicts(root_at(connected(Status()), "/r/One", "r1"), first),
                                      with_conflicts(root_at(connected(Status()), "/r/Two", "r2"), second)});
    ASSERT_EQ(model.conflicts.size(), 100u);
    EXPECT_EQ(model.conflicts_more, 20u);
    // Newest: seq 59 of the first root, then seq 159 of the second (same time, gathered later).
    EXPECT_EQ(model.conflicts[0].root_id, "r1");
    EXPECT_EQ(model.conflicts[0].seq, 59u);
    EXPECT_EQ(model.conflicts[1].root_id, "r2");
    EXPECT_EQ(model.conflicts[1].seq, 159u);
    // The cut keeps times down to noon - 200 + 10; the 20 oldest are left out.
    EXPECT_EQ(model.conflicts[99].seq, 110u);
    EXPECT_EQ(model.conflicts[98].seq, 10u);
}

// The conflicts the hub no longer keeps (older than its newest) count among those left out.
TEST_F(TrayModelTest, ConflictsTheHubDroppedCountAsLeftOut) {
    hub::RootState root = with_conflicts(root_at(connected(Status()), "/r/One", "r1"),
                                         {conflict(1, noon - 5, "a"), conflict(2, noon - 4, "b")});
    // conflicts is optional-like, so the arrow sets dropped on the fetched list itself.
    root.conflicts->dropped = 250;
    const TrayModel model = model_of({root});
    EXPECT_EQ(model.conflicts.size(), 2u);
    // Nothing is cut here, so the count of those left out is exactly the hub's dropped count.
    EXPECT_EQ(model.conflicts_more, 250u);
}

// With items at yesterday + i, the newest is f100, 100 s after 09:30, so it shows as "09:31". 101
// items leave out one and 100 leave out none, which is the exact edge of the cut.
TEST_F(TrayModelTest, DeletedAreNewestFirstAndCutAt100) {
    std::vector<daemon::DeletedItem> items;
    for (int i = 0; i < 101; ++i) items.push_back(deleted(yesterday + i, "f" + std::to_string(i)));
    TrayModel model = model_of({with_deleted(connected(Status()), items)});
    ASSERT_EQ(model.deleted.size(), 100u);
    EXPECT_EQ(model.deleted_more, 1u);
    EXPECT_EQ(model.deleted.front(), "4 Mar 09:31  f100  ·  10 bytes, by desk");
    items.resize(100);
    model = model_of({with_deleted(connected(Status()), items)});
    EXPECT_EQ(model.deleted.size(), 100u);
    EXPECT_EQ(model.deleted_more, 0u);
}

// The lines read each item's own texts out of the hub's list: empty ones, UTF-8 and the longest
// path, side by side.
TEST_F(TrayModelTest, DeletedLinesReadEachItemsOwnTexts) {
    std::string longest;
    // Each é is two bytes in UTF-8, so this path is longer than the menu limit and is cut in the
    // middle.
    for (std::size_t i = 0; i < daemon::longest_path; ++i) longest += "\u00e9";
    std::vector<daemon::DeletedItem> items = {deleted(noon, ""), deleted(noon - 60, "\u65e5\u672c/\U0001F600.txt"),
                                              deleted(noon - 120, longest, daemon::ItemKind::Dir),
                                              deleted(noon - 180, "last.txt")};
    // An empty device name leaves "by " bare, and the empty path leaves only spaces around the
    // place. The empty id changes nothing shown.
    items[0].device_name = "";
    items[1].device_name = "\u0141ukasz\u2019s Mac";
    items[2].id = "";
    const TrayModel model = model_of({with_deleted(connected(Status()), items)});
    EXPECT_EQ(model.deleted,
              (std::vector<std::string>{"12:00    ·  10 bytes, by ",
                                        "11:59  \u65e5\u672c/\U0001F600.txt  ·  10 bytes, by \u0141ukasz\u2019s Mac",
                                        "11:58  " + registry::ellipsize_middle(longest + "/", registry::menu_place_limit) +
                                            "  ·  2 files, 10 bytes, by desk",
                                        "11:57  last.txt  ·  10 bytes, by desk"}));
}

// Each skip line becomes one problem, kept in order, so the first is always x0. Past 100 lines the
// rest are counted: 150 gives 50 more, 101 gives 1 and 100 gives 0.
TEST_F(TrayModelTest, ProblemsAreCutAt100AndCounted) {
    struct Case {
        int lines;
        std::size_t kept;
        std::uint64_t more;
    };
    for (const Case& c : {Case{150, 100, 50}, Case{100, 100, 0}, Case{101, 100, 1}, Case{3, 3, 0}}) {
        Status status("idle");
        status.last_synced(noon);
        for (int i = 0; i < c.lines; ++i) status.skip("x" + std::to_string(i) + ": could not be read");
        const TrayModel model = model_of({connected(status)});
        EXPECT_EQ(model.problems.size(), c.kept) << c.lines;
        EXPECT_EQ(model.problems_more, c.more) << c.lines;
        EXPECT_EQ(model.problems.front(), "x0: could not be read");
        EXPECT_TRUE(model.problem_notes.empty());
    }
}

// Problems follow root order and are prefixed with the root's name only when there are several
// roots. The connecting root adds no problem line.
TEST_F(TrayModelTest, ProblemsOfSeveralRootsNameTheirRootInRootOrder) {
    const TrayModel model = model_of({root_at(connected(Status("error").detail("disk full")), "/a/One", "r1"),
                                      root_at(connecting(), "/a/Two", "r2"),
                                      root_at(connected(Status("paused").paused_since(noon)), "/a/Three", "r3")});
    EXPECT_EQ(model.problems,
              (std::vector<std::string>{"One: Sync failed: disk full", "Three: Paused by you since 12:00"}));
    EXPECT_EQ(model_of({connected(Status("error").detail("disk full"))}).problems,
              (std::vector<std::string>{"Sync failed: disk full"}));
}

// The model compares equal only when everything it shows is equal. Changing the theme, the update,
// the clock or now changes it.
TEST_F(TrayModelTest, EqualForTheSameStateAndDifferentWhenAShownThingChanges) {
    const hub::HubSnapshot snapshot = snapshot_of({with_recent({activity(noon, daemon::ChangeKind::Added, "a")})});
    const TrayModel first = build_tray_model(snapshot, now, plain);
    EXPECT_EQ(build_tray_model(snapshot, now, plain), first);
    EXPECT_NE(build_tray_model(snapshot, now, {Clock::H24, true, std::nullopt}), first);
    EXPECT_NE(build_tray_model(snapshot, now, {Clock::H24, false, "1.0"}), first);
    EXPECT_NE(build_tray_model(snapshot, now, {Clock::H12, false, std::nullopt}), first);
    EXPECT_NE(build_tray_model(snapshot, now + 86'400, plain), first);  // "12:00" becomes "5 Mar 12:00"

    // A status change nobody sees leaves the model as it was.
    hub::HubSnapshot changed = snapshot;
    // head is not shown anywhere, so raising it leaves the model equal.
    std::get<hub::connection::Connected>(changed.roots[0].connection).status.edit().head += 1;
    EXPECT_EQ(build_tray_model(changed, now, plain), first);
}

// The state file is looked for in the temporary folder. The session bus address points at a socket
// that does not exist there, so no real session bus is reached.
TEST(TrayModelSourcesTest, UpdateAvailableComesFromTheUpdatersStateFile) {
    TempFolder folder;
    ScopedEnv env;
    env.set("MURLA_USER_DIR", folder.path().string());
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder / "no-bus").string());
    struct Case {
        std::optional<std::string> file;  // none: no file
        std::optional<std::string> available;
    };
    // Only a non-empty "available" text offers an update. A missing file, a missing member, a
    // broken file or a value of the wrong type all give none, and no error comes back.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {R"({"policy":"auto","available":"0.2.0"})", "0.2.0"},
        {R"({"policy":"auto"})", std::nullopt},
        {R"({"policy":"auto","available":)", std::nullopt},  // broken: no message, nothing shown
        {R"({"available":7})", std::nullopt},
        {R"({"checked":1,"latest":"0.1.29","available":""})", std::nullopt},  // an empty text offers nothing
    };
    for (const Case& c : cases) {
        // Removed before every case so that an earlier case's file cannot answer for one that has
        // none.
        fs::remove(folder / "update-state.json");
        if (c.file) write_file(folder / "update-state.json", *c.file);
        EXPECT_EQ(read_tray_model_sources().update_available, c.available) << c.file.value_or("(none)");
    }
}

}  // namespace
}  // namespace murla::tray
