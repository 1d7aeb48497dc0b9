#include "status/root_views.h"

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "status/root_states.h"
#include "status/scoped_environment.h"
#include "support/temp_folder.h"

namespace murla::status {
namespace {

using settings::Clock;
using namespace murla::status::testing;
using murla::testing::TempFolder;
using murla::testing::write_file;
namespace fs = std::filesystem;

// Now: 5 March 2024, 14:07:30 UTC.
const std::int64_t now = utc(2024, 3, 5, 14, 7, 30);
const std::int64_t noon = utc(2024, 3, 5, 12);
const std::int64_t yesterday = utc(2024, 3, 4, 9, 30);

daemon::Activity activity(std::int64_t time, daemon::ChangeKind change, std::string path,
                          std::optional<std::string> to = std::nullopt) {
    return {time, daemon::Direction::Down, change, std::move(path), std::move(to)};
}

class RootViews : public ::testing::Test {
protected:
    // A root folder holding the root-id file with `id`.
    fs::path make_root(const std::string& name, const std::string& id) {
        write_file(folder / name / ".murla" / "root-id", id + "\n");
        return folder / name;
    }

    RootView view_of(const hub::RootState& root, Clock clock = Clock::H24) {
        const std::vector<RootView> views = build_root_views({root}, now, clock);
        EXPECT_EQ(views.size(), 1u);
        return views.empty() ? RootView{} : views.front();
    }

    ScopedTimeZone utc_zone{"UTC"};
    TempFolder folder;
};

TEST_F(RootViews, AConnectingRootShowsOnlyItsHeadline) {
    const RootView view = view_of(connecting());
    EXPECT_EQ(view.root_id, "r-photos");
    EXPECT_EQ(view.name, "Photos");
    EXPECT_EQ(view.path, "/home/ann/Photos");
    EXPECT_EQ(view.server, "https://sync.example");
    EXPECT_EQ(view.light, Light::NotRunning);
    EXPECT_EQ(view.light_word, "not running");
    EXPECT_EQ(view.headline, "connecting to its daemon");
    EXPECT_FALSE(view.up);
    EXPECT_FALSE(view.gone);
    EXPECT_FALSE(view.paused_by_you);
    EXPECT_EQ(view.version, "");
    EXPECT_TRUE(view.recent.empty());
    EXPECT_TRUE(view.problems.empty());
    EXPECT_FALSE(view.conflicts);
}

TEST_F(RootViews, AConnectedRootCarriesItsStatusWithTimesInWords) {
    daemon::DaemonStatus status = Status("idle").last_synced(noon).get();
    status.version = "0.9.1";
    status.recent = {activity(noon, daemon::ChangeKind::Moved, "a/b.txt", "a/c.txt"),
                     activity(yesterday, daemon::ChangeKind::Added, "d.txt")};
    RootView view;
    {
        // The record goes, and the status with it but for the view, which holds the status its
        // changes' paths lie in.
        const hub::RootState root = root_with(hub::connection::Connected{status});
        view = view_of(root);
    }
    EXPECT_TRUE(view.up);
    EXPECT_FALSE(view.gone);
    EXPECT_FALSE(view.paused_by_you);
    EXPECT_EQ(view.version, "0.9.1");
    EXPECT_EQ(view.light, Light::Synced);
    EXPECT_EQ(view.light_word, "synced");
    EXPECT_EQ(view.headline, "synced at 12:00");
    const std::vector<ActivityView> recent = {
        {noon, daemon::Direction::Down, daemon::ChangeKind::Moved, "a/b.txt", "a/c.txt", "12:00", std::nullopt},
        {yesterday, daemon::Direction::Down, daemon::ChangeKind::Added, "d.txt", std::nullopt, "4 Mar 09:30", std::nullopt},
    };
    EXPECT_EQ(view.recent, recent);

    view = view_of(root_with(hub::connection::Connected{status}), Clock::H12);
    EXPECT_EQ(view.headline, "synced at 12:00 PM");
    EXPECT_EQ(view.recent[1].when, "4 Mar 9:30 AM");
}

// A daemon may report any number of recent changes; a view carries the newest hundred in the
// daemon's order and counts the rest.
TEST_F(RootViews, ARootViewCarriesTheNewestHundredChangesAndCountsTheRest) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> times;  // the daemon's list, by the time of each change
        std::vector<std::size_t> kept;    // positions in that list the view carries
    };
    std::vector<std::int64_t> newest_first(100'000);
    for (std::size_t i = 0; i < newest_first.size(); ++i) newest_first[i] = noon - static_cast<std::int64_t>(i);
    std::vector<std::size_t> first_hundred(100);
    std::iota(first_hundred.begin(), first_hundred.end(), std::size_t{0});
    std::vector<std::int64_t> oldest_first(newest_first.rbegin(), newest_first.rend());
    std::vector<std::size_t> last_hundred(100);
    std::iota(last_hundred.begin(), last_hundred.end(), std::size_t{99'900});
    std::vector<std::int64_t> hundred(100, noon);
    // Of equal times, the earlier in the list; one newer change at the end is kept all the same.
    std::vector<std::int64_t> ties(150, noon);
    ties.push_back(noon + 1);
    std::vector<std::size_t> ties_kept(99);
    std::iota(ties_kept.begin(), ties_kept.end(), std::size_t{0});
    ties_kept.push_back(150);

    const std::vector<Case> cases = {
        {"a hundred thousand, newest first", newest_first, first_hundred},
        {"a hundred thousand, oldest first", oldest_first, last_hundred},
        {"exactly a hundred", hundred, first_hundred},
        {"equal times", ties, ties_kept},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        daemon::DaemonStatus status = Status("idle").last_synced(noon).get();
        for (std::size_t i = 0; i < c.times.size(); ++i) {
            status.recent.push_back(activity(c.times[i], daemon::ChangeKind::Added, "f" + std::to_string(i)));
        }
        const RootView view = view_of(root_with(hub::connection::Connected{status}));
        std::vector<std::string> paths;
        for (const ActivityView& shown : view.recent) paths.emplace_back(shown.path);
        std::vector<std::string> wanted;
        for (const std::size_t i : c.kept) wanted.push_back("f" + std::to_string(i));
        EXPECT_EQ(paths, wanted);
        EXPECT_EQ(view.recent_more, c.times.size() - c.kept.size());
    }
}

// The card shows the server "Open in browser" opens, as the menu picks it and enables its item:
// the registry's, else the connected daemon's; its password masked and its length bounded.
TEST_F(RootViews, TheServerIsTheOneTheMenuOpensShownWithoutItsPassword) {
    struct Case {
        const char* name;
        std::string entry;                   // the registry's server
        std::optional<std::string> daemon;   // the daemon's, while connected
        std::string shown;
    };
    const std::string long_server = "https://sync.example.org/" + std::string(5000, 'a');
    const std::vector<Case> cases = {
        {"registry", "https://r.example/", "https://d.example/", "https://r.example/"},
        {"daemon", "", "https://d.example/", "https://d.example/"},
        {"none", "", std::nullopt, ""},
        {"connected none", "", "", ""},
        {"password", "https://ann:secret@r.example/x", std::nullopt, "https://ann:***@r.example/x"},
        {"daemon password", "", "https://ann:secret@d.example/", "https://ann:***@d.example/"},
        {"long", long_server, std::nullopt,
         long_server.substr(0, 66) + "\u2026" + std::string(133, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub::RootState root = c.daemon ? root_with(hub::connection::Connected{[&] {
            daemon::DaemonStatus status = Status("idle").get();
            status.server = *c.daemon;
            return status;
        }()})
                                       : root_with(hub::connection::NotRunning{"no daemon", noon});
        root.entry.server = c.entry;
        EXPECT_EQ(view_of(root).server, c.shown);
        EXPECT_EQ(build_tray_root_entries({root}, now, Clock::H24)[0].has_server, !c.shown.empty());
        EXPECT_EQ(root_server(root).empty(), c.shown.empty());
    }
}

// The window lists a recent change by the rule the menu does, and each row shows the path its
// actions act on: a change that leads out of its root is in neither.
TEST_F(RootViews, RecentRowsAreThoseTheMenuListsShowingWhereTheyAct) {
    using K = daemon::ChangeKind;
    daemon::DaemonStatus status = Status("idle").last_synced(noon).get();
    status.recent = {
        activity(noon, K::Added, "notes/plan.txt"),
        activity(noon, K::Changed, "../escape.txt"),
        activity(noon, K::Moved, "a.txt", "../x.txt"),
        activity(noon, K::Moved, "a.txt", "b/c.txt"),
        activity(noon, K::Changed, "/etc/passwd"),
        activity(noon, K::Changed, "line\nbreak.txt"),
        activity(noon, K::Changed, "./"),
        activity(noon, K::Changed, "x/./y//z"),
        activity(noon, K::Moved, "a.txt", "b//c.txt"),
    };
    const RootView view = view_of(root_with(hub::connection::Connected{status}));
    // What the row shows is sent only where it is not the paths as the daemon wrote them.
    std::vector<std::pair<std::string, std::optional<std::string>>> rows;
    for (const ActivityView& row : view.recent) rows.emplace_back(std::string(row.path), row.shown);
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::optional<std::string>>>{
                        {"notes/plan.txt", std::nullopt},
                        {"a.txt", std::nullopt},
                        {"/etc/passwd", "etc/passwd"},
                        {"line\nbreak.txt", "line\u23CEbreak.txt"},
                        {"x/./y//z", "x/y/z"},
                        {"a.txt", "a.txt → b/c.txt"},
                    }));
    EXPECT_EQ(view.recent_more, 0u);
    std::vector<bool> listed;
    for (const daemon::Activity& change : status.recent) listed.push_back(change_listed(change));
    EXPECT_EQ(listed, (std::vector<bool>{true, false, false, true, true, true, false, true, true}));
    for (const char* plain : {"notes/plan.txt", "a b/c.txt"}) EXPECT_EQ(shown_change_path(plain), plain);
    EXPECT_EQ(change_target(status.recent[3]), "b/c.txt");
}

TEST_F(RootViews, LightsAndPauseByCase) {
    struct Case {
        hub::RootState root;
        Light light;
        std::string word;
        bool paused_by_you;
    };
    const std::vector<Case> cases = {
        {connected(Status("error").detail("disk full")), Light::Error, "needs attention", false},
        {connected(Status("paused").paused_since(noon)), Light::Paused, "paused", true},
        {connected(Status("paused")), Light::Error, "needs attention", false},
        {connected(Status("idle").syncing()), Light::Syncing, "syncing", false},
        {connected(Status("idle").waiting(noon + 3600, "the server asked for a break")), Light::Waiting, "waiting",
         false},
        {not_running("no daemon", noon), Light::NotRunning, "not running", false},
    };
    for (const Case& c : cases) {
        const RootView view = view_of(c.root);
        EXPECT_EQ(view.light, c.light) << view.headline;
        EXPECT_EQ(view.light_word, c.word) << view.headline;
        EXPECT_EQ(view.paused_by_you, c.paused_by_you) << view.headline;
    }
    EXPECT_EQ(light_name(Light::Error), "error");
}

TEST_F(RootViews, AnUnconnectedRootIsGoneWhileItsFolderDoesNotHoldIt) {
    const fs::path path = make_root("Photos", "r-photos");
    struct Case {
        hub::RootState root;
        bool gone_when_missing;
    };
    const std::vector<Case> cases = {
        {root_with(hub::connection::NotRunning{"no daemon", noon}, path.string()), true},
        {root_with(hub::connection::Untrusted{"held by another user", noon}, path.string()), true},
        {root_with(hub::connection::Unreachable{"timed out", noon}, path.string()), true},
        {root_with(hub::connection::Connecting{}, path.string()), false},
        {root_with(hub::connection::Connected{Status().get()}, path.string()), false},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(view_of(c.root).gone) << view_of(c.root).headline;
    }

    fs::rename(path, folder / "elsewhere");
    for (const Case& c : cases) EXPECT_EQ(view_of(c.root).gone, c.gone_when_missing) << view_of(c.root).headline;

    // The folder is back with the same root: no longer gone; another root there: gone.
    fs::rename(folder / "elsewhere", path);
    EXPECT_FALSE(view_of(cases[0].root).gone);
    write_file(path / ".murla" / "root-id", "r-other");
    EXPECT_TRUE(view_of(cases[0].root).gone);
    EXPECT_EQ(view_of(cases[0].root).problems.front().what, "Another root is at " + path.string() + " now");
}

TEST_F(RootViews, ProblemsAreTheExplanationsOfTheRoot) {
    const hub::RootState root = connected(Status("error").detail("disk full"));
    EXPECT_EQ(view_of(root).problems, explain_root_state(root, now, Clock::H24));
    EXPECT_FALSE(view_of(root).problems.empty());
}

TEST_F(RootViews, ConflictsFollowTheStoredAnswer) {
    hub::RootState never = connected(Status());
    EXPECT_FALSE(view_of(never).conflicts);

    hub::RootState failed = connected(Status());
    failed.conflicts = hub::FetchedList<daemon::OpenConflict>{
        static_cast<std::uint64_t>(noon), fail("cannot reach the daemon: Connection refused (os error 111)")};
    const ConflictsView expected{static_cast<std::uint64_t>(noon), "12:00",
                                 "cannot reach the daemon: Connection refused (os error 111)", {}};
    EXPECT_EQ(view_of(failed).conflicts, expected);

    hub::RootState empty = connected(Status());
    empty.conflicts = hub::FetchedList<daemon::OpenConflict>{static_cast<std::uint64_t>(yesterday),
                                                             std::vector<daemon::OpenConflict>{}};
    EXPECT_EQ(view_of(empty).conflicts, (ConflictsView{static_cast<std::uint64_t>(yesterday), "4 Mar 09:30",
                                                       std::nullopt, {}}));
}

TEST_F(RootViews, EachConflictSaysWhatIsHereNow) {
    write_file(folder / "file-a", "a");
    write_file(folder / "file-b", "b");
    fs::create_directory(folder / "dir-a");
    fs::create_directory(folder / "dir-b");
    fs::create_symlink(folder / "file-a", folder / "link");
    fs::create_symlink(folder / "nowhere", folder / "dangling");
    const TempFolder elsewhere;
    write_file(elsewhere / "x", "outside the root");
    fs::create_directory_symlink(elsewhere.path(), folder / "out");
    const auto at = [&](const std::string& name) -> std::optional<std::string> {
        if (name == "-") return std::nullopt;
        if (name.starts_with('/')) return name;
        return (folder / name).string();
    };
    struct Case {
        std::string copy;
        std::string original;
        bool copy_here;
        bool original_here;
        bool can_swap;
    };
    const std::vector<Case> cases = {
        {"file-a", "file-b", true, true, true},
        {"dir-a", "dir-b", true, true, true},
        {"link", "dangling", true, true, true},
        {"file-a", "dir-b", true, true, false},
        {"link", "file-b", true, true, false},
        {"-", "file-b", false, true, false},
        {"file-a", "-", true, false, false},
        {"missing", "file-b", false, true, false},
        {"file-a", "missing", true, false, false},
        // Only inside the root, its links resolved.
        {"out/x", "file-b", false, true, false},
        {(elsewhere / "x").string(), "file-b", false, true, false},
        {"file-b", std::string("file-a\0/x", 9), true, false, false},
    };
    std::vector<daemon::OpenConflict> list;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        list.push_back({i + 1, noon - static_cast<std::int64_t>(i), "laptop", at(cases[i].copy), at(cases[i].original),
                        "copy " + std::to_string(i), std::nullopt});
    }
    list[0].original_display = "original 0";
    hub::RootState root = connected(Status());
    root.entry.path = folder.path().string();
    root.conflicts = hub::FetchedList<daemon::OpenConflict>{static_cast<std::uint64_t>(noon), list};

    RootView view = view_of(root);
    ASSERT_TRUE(view.conflicts);
    EXPECT_FALSE(view.conflicts->error);
    ASSERT_EQ(view.conflicts->open.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ConflictView& c = view.conflicts->open[i];
        EXPECT_EQ(c.seq, i + 1);
        EXPECT_EQ(c.time, noon - static_cast<std::int64_t>(i));
        EXPECT_EQ(c.device_name, "laptop");
        EXPECT_EQ(c.copy_display, "copy " + std::to_string(i));
        EXPECT_EQ(c.copy_here, cases[i].copy_here) << cases[i].copy << " / " << cases[i].original;
        EXPECT_EQ(c.original_here, cases[i].original_here) << cases[i].copy << " / " << cases[i].original;
        EXPECT_EQ(c.can_swap, cases[i].can_swap) << cases[i].copy << " / " << cases[i].original;
    }
    EXPECT_EQ(view.conflicts->open[0].original_display, "original 0");
    EXPECT_EQ(view.conflicts->open[0].when, "12:00");
    EXPECT_EQ(view.conflicts->open[1].when, "11:59");

    // The copy moved away since the list was stored: the next view knows, before any new answer.
    fs::rename(folder / "file-a", folder / "moved");
    view = view_of(root);
    EXPECT_FALSE(view.conflicts->open[0].copy_here);
    EXPECT_FALSE(view.conflicts->open[0].can_swap);
    EXPECT_TRUE(view.conflicts->open[0].original_here);
}

TEST_F(RootViews, OneViewPerRecordInOrder) {
    const std::vector<hub::RootState> roots = {
        root_with(hub::connection::Connecting{}, "/b/Second", "r-2"),
        root_with(hub::connection::Connecting{}, "/a/First", "r-1"),
        root_with(hub::connection::Connecting{}, "/a/First", "r-1"),
    };
    const std::vector<RootView> views = build_root_views(roots, now, Clock::H24);
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0].root_id, "r-2");
    EXPECT_EQ(views[1].name, "First");
    EXPECT_EQ(views[2].root_id, "r-1");
    EXPECT_TRUE(build_root_views({}, now, Clock::H24).empty());
}

TEST(TrayRootEntries, CarryTheNameAndTheStatusLine) {
    ScopedTimeZone utc_zone("UTC");
    struct Case {
        hub::RootState root;
        std::string label;
        bool connected;
        bool paused;
        Light light;
    };
    const std::vector<Case> cases = {
        {connected(Status("paused").paused_since(noon)), "Photos: paused by you since 12:00", true, true,
         Light::Paused},
        {connected(Status("idle").last_synced(yesterday)), "Photos: synced at 4 Mar 09:30", true, false, Light::Synced},
        {connected(Status("error").detail("disk full")), "Photos: sync failed: disk full", true, false, Light::Error},
        {connecting(), "Photos: connecting to its daemon", false, false, Light::NotRunning},
        {not_running("gone", noon), "Photos: not running, since 12:00", false, false, Light::NotRunning},
        {unreachable("timed out", noon), "Photos: not reached: timed out", false, false, Light::NotRunning},
        {root_with(hub::connection::Connecting{}, "/srv/Ünïcode Ünïcode/", "r-u"),
         "Ünïcode Ünïcode: connecting to its daemon", false, false, Light::NotRunning},
    };
    for (const Case& c : cases) {
        const std::vector<TrayRootEntry> entries = build_tray_root_entries({c.root}, now, Clock::H24);
        ASSERT_EQ(entries.size(), 1u);
        const TrayRootEntry& entry = entries.front();
        EXPECT_EQ(entry.label, c.label);
        EXPECT_EQ(entry.root_id, c.root.entry.root_id);
        EXPECT_EQ(entry.name, c.label.substr(0, c.label.find(':')));
        EXPECT_EQ(entry.connected, c.connected) << c.label;
        EXPECT_EQ(entry.paused, c.paused) << c.label;
        EXPECT_EQ(entry.light, c.light) << c.label;
    }
    EXPECT_EQ(build_tray_root_entries({connected(Status("paused").paused_since(noon))}, now, Clock::H12)[0].label,
              "Photos: paused by you since 12:00 PM");
}

}  // namespace
}  // namespace murla::status
