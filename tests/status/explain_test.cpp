/*
 * Checks the problem list that explain_root_state builds for a root, where each problem pairs a
 * what-text with a to-do text, and the smaller helpers that word skip advice and menu lines. For
 * roots without a live connection, a fixture writes real folders holding a `.murla/root-id` file
 * under a temporary directory, so the registry check reads actual files. Expected lists are
 * compared whole and in order, which pins the order of problems. The registry problem comes before
 * the connection problem, and a connected root's problems follow a fixed sequence from error
 * through not-applied. Times are formatted in a UTC zone held by ScopedTimeZone, and `now` falls
 * on 5 March 2024, so times on that day print as a bare clock time and other days also carry day
 * and month.
 */
#include "status/explain.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "json/utf8.h"
#include "status/root_states.h"
#include "status/scoped_environment.h"

namespace murla::status {
namespace {

using settings::Clock;
using namespace testing;
namespace fs = std::filesystem;

// Now: 5 March 2024, 14:07:30 UTC.
const std::int64_t now = utc(2024, 3, 5, 14, 7, 30);
// Same day as `now`, so every expected text built from it reads "12:00" with no date.
const std::int64_t noon = utc(2024, 3, 5, 12);

// The to-do texts are spelled out in full so each comparison checks exact wording; this one is
// also compared with waits_for_person_text() and must count 112 scalars.
const std::string waits_for_person =
    "It waits for a person: deal with the reason, and it goes on; `murla status` in the folder says what it would do.";
const std::string not_running_todo =
    "Its changes are kept and wait until one runs: start the service that runs `murla daemon` here, or run it.";
const std::string untrusted_todo = "Find what holds it: this user's daemon cannot answer there while it does.";
const std::string unreachable_todo = "The tray tries again by itself; if it stays, the daemon's log says more.";
const std::string missing_todo =
    "If its disk is not mounted, mount it: a daemon pauses rather than taking a missing folder for deletes. If it is "
    "gone for good, Forget takes it off this list.";
const std::string moved_todo =
    "This one may have moved: `murla status` in the folder says which it is. If it is gone for good, Forget takes it "
    "off this list.";
const std::string partial_todo = "The daemon retries them; below is why each waits.";
const std::string error_todo =
    "The daemon tries again, waiting up to a minute between tries; if it keeps failing, its log says more.";
const std::string paused_todo = "Resume from the menu: what changed meanwhile is kept, and syncs then.";
const std::string feed_down_todo =
    "Changes here are kept and wait, and go up once it answers: check the network or the server.";
const std::string waiting_todo = "Nothing to do: the daemon goes on by itself then.";
// Given only when unwatched folders are reported and the watch limit flag is set; otherwise
// full_sync_todo is the advice.
const std::string watch_limit_todo = "Raise fs.inotify.max_user_watches.";
const std::string full_sync_todo = "The full sync the daemon runs regularly finds them.";
const std::string not_applied_todo = "The server keeps it, so nothing is lost; this filesystem refused it here.";
// Goes with the "And N more not applied here" line, which appears only when the count exceeds the
// entries listed.
const std::string more_not_applied_todo = "`murla status` in the folder lists them.";

// A folder for roots, removed at the end of the test.
class RootFolders : public ::testing::Test {
protected:
    // mkdtemp rewrites the XXXXXX suffix in place, so the writable buffer from pattern.data() then
    // holds the created path; ASSERT_NE stops SetUp if creation fails.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "murla-status-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
    }
    // The error_code overload of remove_all does not throw, so a cleanup failure cannot turn a
    // passing test into a failing one.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }

    // A folder whose root-id file holds `content`.
    std::string root_folder(const std::string& name, const std::string& content) {
        // create_directories makes the folder and its `.murla` child in one call; binary mode
        // writes `content` byte for byte, so white space and "\r\n" reach the file as given and
        // the reader's trimming is what gets tested.
        const fs::path folder = base_ / name;
        fs::create_directories(folder / ".murla");
        std::ofstream(folder / ".murla" / "root-id", std::ios::binary) << content;
        return folder.string();
    }
    // Never created by the fixture, so it names a folder that is not there until a test makes it,
    // as AFolderThatComesBackIsNoticedAtTheNextCall does.
    std::string missing_folder() const { return (base_ / "gone").string(); }

    // Takes the state by value, sets its registry path and root id, and returns the copy; the
    // default id "r-photos" matches the folders named "own" below.
    static hub::RootState at(hub::RootState root, std::string path, std::string root_id = "r-photos") {
        root.entry.path = std::move(path);
        root.entry.root_id = std::move(root_id);
        return root;
    }

    // Set in SetUp to the created temporary directory and removed with all its contents in
    // TearDown.
    fs::path base_;
    // Holds the zone at UTC for the whole life of each fixture test, so clock times print without
    // offset.
    ScopedTimeZone zone_{"UTC"};
};

using Problems = std::vector<ProblemView>;

// A root that is not connected gets a check of its registry folder besides its connection problem.
// The folder's root-id file must match the registry id after trimming, or the root is reported as
// missing or as replaced by another root. Connecting and connected roots get no folder check here.
TEST_F(RootFolders, UnconnectedRootsWithTheirFolders) {
    const std::string own = root_folder("own", "r-photos");
    // Leading spaces and a trailing CR LF are expected to be trimmed, since this case gives only
    // the not-running item.
    const std::string own_crlf = root_folder("own-crlf", "  r-photos\r\n");
    const std::string other = root_folder("other", "r-music\n");
    // Trims to an empty id, which does not equal "r-photos" and so counts as another root rather
    // than a missing one.
    const std::string empty = root_folder("empty", " \n");
    const std::string missing = missing_folder();
    // A real directory with no `.murla/root-id` file inside, reported in the same words as a
    // folder that does not exist.
    const std::string not_a_root = (base_ / "plain").string();
    fs::create_directories(not_a_root);

    // 09:15 on the same day as `now`, so the time carries no date; a time on the day before, like
    // 4 Mar 23:59, does.
    const ProblemView not_running_item{"No daemon answers for this folder, since 09:15", not_running_todo};
    const std::int64_t nine_fifteen = utc(2024, 3, 5, 9, 15);
    struct Case {
        const char* what;
        hub::RootState root;
        Problems expected;
    };
    // Where two problems are expected, the registry problem comes first and the connection problem
    // second.
    const Case cases[] = {
        {"connecting with its folder missing", at(connecting(), missing), {}},
        {"not running, own folder", at(not_running("x", nine_fifteen), own), {not_running_item}},
        {"not running, id with white space", at(not_running("x", nine_fifteen), own_crlf), {not_running_item}},
        {"not running, folder missing",
         at(not_running("x", nine_fifteen), missing),
         {{"This folder is not there, or not a root: " + missing, missing_todo}, not_running_item}},
        {"not running, folder not a root",
         at(not_running("x", nine_fifteen), not_a_root),
         {{"This folder is not there, or not a root: " + not_a_root, missing_todo}, not_running_item}},
        {"not running, another root there",
         at(not_running("x", nine_fifteen), other),
         {{"Another root is at " + other + " now", moved_todo}, not_running_item}},
        {"not running, an empty id",
         at(not_running("x", nine_fifteen), empty),
         {{"Another root is at " + empty + " now", moved_todo}, not_running_item}},
        {"ids compare byte for byte",
         at(not_running("x", nine_fifteen), own, "R-PHOTOS"),
         {{"Another root is at " + own + " now", moved_todo}, not_running_item}},
        {"not running since yesterday",
         at(not_running("x", utc(2024, 3, 4, 23, 59)), own),
         {{"No daemon answers for this folder, since 4 Mar 23:59", not_running_todo}}},
        {"untrusted",
         at(untrusted("a program of another user (process 42) answers at the daemon's address", noon), own),
         {{"Its daemon's address is not to be trusted: a program of another user (process 42) answers at the "
           "daemon's address",
           untrusted_todo}}},
        {"untrusted, folder missing",
         at(untrusted("who serves it cannot be told", noon), missing),
         {{"This folder is not there, or not a root: " + missing, missing_todo},
          {"Its daemon's address is not to be trusted: who serves it cannot be told", untrusted_todo}}},
        {"unreachable",
         at(unreachable("cannot reach the daemon: Broken pipe (os error 32)", noon), own),
         {{"Its daemon cannot be reached: cannot reach the daemon: Broken pipe (os error 32)", unreachable_todo}}},
        {"unreachable, another root there",
         at(unreachable("the daemon answered garbage", noon), other),
         {{"Another root is at " + other + " now", moved_todo},
          {"Its daemon cannot be reached: the daemon answered garbage", unreachable_todo}}},
        {"connected with its folder missing: no registry problem", at(connected(Status().last_synced(noon)), missing),
         {}},
    };
    // The case name is streamed into the failure message so a failing row can be found.
    for (const Case& c : cases) {
        EXPECT_EQ(explain_root_state(c.root, now, Clock::H24), c.expected) << c.what;
    }
}

// explain_registry_problem returns std::nullopt when the folder's id matches, and otherwise one
// ProblemView with the same wording explain_root_state uses.
TEST_F(RootFolders, RegistryProblemAlone) {
    const std::string own = root_folder("own", "r-photos\r\n");
    // The id is wrapped in U+00A0 no-break spaces, and the call below expects no problem, so
    // trimming covers them and not only ASCII white space.
    const std::string nbsp = root_folder("nbsp", "\u00A0r-photos\u00A0");
    EXPECT_EQ(explain_registry_problem(at(connecting(), own)), std::nullopt);
    EXPECT_EQ(explain_registry_problem(at(connecting(), nbsp)), std::nullopt);
    EXPECT_EQ(explain_registry_problem(at(connecting(), missing_folder())),
              (ProblemView{"This folder is not there, or not a root: " + missing_folder(), missing_todo}));
    // The file holds "r-photos" but the registry id is "r-music", so the folder now belongs to
    // another root.
    EXPECT_EQ(explain_registry_problem(at(connecting(), own, "r-music")),
              (ProblemView{"Another root is at " + own + " now", moved_todo}));
}

// A registry path that is no whole path names no one folder: a problem of its own, connected or
// not, where the other registry problems stand.
TEST_F(RootFolders, ARegistryPathThatIsNotAbsoluteIsAProblem) {
    // Unlike the folder check, this problem is reported for connected roots as well, taking the
    // place the other registry problems would have.
    const std::string what = "This root's folder is not an absolute path: ";
    // A relative path, a tilde path, a URL-like string, an empty string and a path holding a
    // newline are all treated as not absolute.
    for (const std::string path : {"relroot/sub", "~/Sync", "https://phish.example.net/login", "", "line\nbreak"}) {
        // An unconnected root yields two problems: the path problem first, then the not-running
        // item.
        const auto unconnected = explain_root_state(at(not_running("x", noon), path), now, Clock::H24);
        ASSERT_EQ(unconnected.size(), 2u) << path;
        // A newline in the path is expected to show as U+23CE, so the problem text stays on one
        // line.
        EXPECT_EQ(unconnected[0].what, what + (path == "line\nbreak" ? "line\u23CEbreak" : path));
        // The same problem, equal field for field, comes from explain_registry_problem for a
        // connecting root.
        EXPECT_EQ(explain_registry_problem(at(connecting(), path)), unconnected[0]);
        // A connected root in state "idle" with a last sync has no other problem, so the path
        // problem is its whole list.
        const auto synced = explain_root_state(at(connected(Status("idle").last_synced(noon)), path), now, Clock::H24);
        EXPECT_EQ(synced, (Problems{unconnected[0]})) << path;
    }
    // An absolute path on a connected root gives no problems; connected roots get no folder check,
    // so it does not matter whether the path exists.
    EXPECT_TRUE(explain_root_state(at(connected(Status("idle").last_synced(noon)), "/srv/Photos"), now, Clock::H24).empty());
}

// explain_root_state is expected to read the folder again on each call: the same root value gives
// two problems while the folder is missing and one once it and its root-id file exist.
TEST_F(RootFolders, AFolderThatComesBackIsNoticedAtTheNextCall) {
    const hub::RootState root = at(not_running("x", noon), missing_folder());
    // The missing-folder problem plus the not-running item.
    EXPECT_EQ(explain_root_state(root, now, Clock::H24).size(), 2u);
    fs::create_directories(fs::path(missing_folder()) / ".murla");
    // Written without a trailing newline; this id needs no trimming to match.
    std::ofstream(fs::path(missing_folder()) / ".murla" / "root-id") << "r-photos";
    EXPECT_EQ(explain_root_state(root, now, Clock::H24),
              (Problems{{"No daemon answers for this folder, since 12:00", not_running_todo}}));
}

// One row of the connected-root table: a name streamed on failure, the Status that builds the
// root, and the exact problem list expected.
struct ConnectedCase {
    const char* what;
    Status status;
    Problems expected;
};

// Maps each Status field of a connected root to its problem and fixes the order in which they are
// listed.
TEST(Explain, ConnectedRootsItemByItem) {
    ScopedTimeZone zone("UTC");
    // State names are matched exactly: "Error" gives nothing, while "error" gives "Sync failed". A
    // "paused" state with a pause time reads "Paused by you", and without one it reads "paused
    // itself" with the waits-for-person advice. A pause time alone still gives "Paused by you". An
    // unwatched count of zero gives nothing even at the watch limit. The extra not-applied line
    // shows count minus listed only when the count is larger: a count of 3 with one listed gives
    // "And 2 more". The largest uint64 with nothing listed prints in full.
    const ConnectedCase cases[] = {
        {"synced", Status().last_synced(noon), {}},
        {"syncing", Status().syncing(), {}},
        {"empty state", Status(""), {}},
        {"paused itself", Status("paused"), {{"Sync paused itself: no reason given", waits_for_person}}},
        {"paused itself with detail", Status("paused").detail("the folder is gone"),
         {{"Sync paused itself: the folder is gone", waits_for_person}}},
        {"paused by you", Status("paused").paused_since(utc(2024, 3, 5, 13)),
         {{"Paused by you since 13:00", paused_todo}}},
        {"paused by you yesterday", Status("paused").paused_since(utc(2024, 3, 4, 13)),
         {{"Paused by you since 4 Mar 13:00", paused_todo}}},
        {"pause time with another state", Status().paused_since(noon), {{"Paused by you since 12:00", paused_todo}}},
        {"partial", Status("partial"), {{"Some changes did not sync: see below", partial_todo}}},
        {"partial with detail", Status("partial").detail("3 changes wait"),
         {{"Some changes did not sync: 3 changes wait", partial_todo}}},
        {"error", Status("error"), {{"Sync failed: no reason given", error_todo}}},
        {"error with detail", Status("error").detail("disk full"), {{"Sync failed: disk full", error_todo}}},
        {"a capitalised Error", Status("Error").detail("disk full"), {}},
        {"error while paused by you", Status("error").paused_since(noon),
         {{"Sync failed: no reason given", error_todo}, {"Paused by you since 12:00", paused_todo}}},
        {"feed down", Status().feed_down("connection refused"),
         {{"The server cannot be reached: connection refused", feed_down_todo}}},
        {"waiting", Status().waiting(utc(2024, 3, 6, 9), "the server asked to slow down"),
         {{"Changes wait until 6 Mar 09:00: the server asked to slow down", waiting_todo}}},
        {"one unwatched folder", Status().unwatched(1),
         {{"1 folders are not watched, so changes in them wait for a full sync", full_sync_todo}}},
        {"unwatched folders at the watch limit", Status().unwatched(12345, true),
         {{"12345 folders are not watched, so changes in them wait for a full sync", watch_limit_todo}}},
        {"watch limit reached with nothing unwatched", Status().unwatched(0, true), {}},
        {"feed down, waiting and unwatched, in that order",
         Status().unwatched(3).waiting(utc(2024, 3, 5, 15), "quota").feed_down("timed out"),
         {{"The server cannot be reached: timed out", feed_down_todo},
          {"Changes wait until 15:00: quota", waiting_todo},
          {"3 folders are not watched, so changes in them wait for a full sync", full_sync_todo}}},
        {"skips in order",
         Status().skip("docs/pipe: named pipes are not synced").skip("named pipes are not synced").skip("odd"),
         {{"docs/pipe: named pipes are not synced", "move it out of the sync root to stop this report"},
          {"named pipes are not synced", ""},
          {"odd", ""}}},
        {"not applied",
         Status().not_applied("a/b.txt", "name too long", utc(2024, 3, 1, 8)).not_applied("c", "refused", noon),
         {{"Not applied here: a/b.txt: name too long (since 1 Mar 08:00)", not_applied_todo},
          {"Not applied here: c: refused (since 12:00)", not_applied_todo}}},
        {"more not applied than listed",
         Status().not_applied("a", "x", noon).not_applied_count(3),
         {{"Not applied here: a: x (since 12:00)", not_applied_todo},
          {"And 2 more not applied here", more_not_applied_todo}}},
        {"a count equal to the list", Status().not_applied("a", "x", noon).not_applied_count(1),
         {{"Not applied here: a: x (since 12:00)", not_applied_todo}}},
        {"a count below the list", Status().not_applied("a", "x", noon).not_applied_count(0),
         {{"Not applied here: a: x (since 12:00)", not_applied_todo}}},
        {"a count with nothing listed", Status().not_applied_count(std::numeric_limits<std::uint64_t>::max()),
         {{"And 18446744073709551615 more not applied here", more_not_applied_todo}}},
        {"everything at once, in order",
         Status("error")
             .detail("disk full")
             .paused_since(noon)
             .feed_down("timed out")
             .waiting(utc(2024, 3, 5, 15), "quota")
             .unwatched(2)
             .skip("x: file keeps changing")
             .not_applied("p", "t", noon)
             .not_applied_count(4),
         {{"Sync failed: disk full", error_todo},
          {"Paused by you since 12:00", paused_todo},
          {"The server cannot be reached: timed out", feed_down_todo},
          {"Changes wait until 15:00: quota", waiting_todo},
          {"2 folders are not watched, so changes in them wait for a full sync", full_sync_todo},
          {"x: file keeps changing", "sync again once it has stopped changing"},
          {"Not applied here: p: t (since 12:00)", not_applied_todo},
          {"And 3 more not applied here", more_not_applied_todo}}},
    };
    // Each status is wrapped by connected() and explained against the fixed `now` on the 24-hour
    // clock.
    for (const ConnectedCase& c : cases) {
        EXPECT_EQ(explain_root_state(connected(c.status), now, Clock::H24), c.expected) << c.what;
    }
}

// On the 12-hour clock, 00:30 prints as "12:30 AM", noon as "12:00 PM" and 13:05 as "1:05 PM",
// with no leading zero on the hour.
TEST(Explain, TimesOnTheTwelveHourClock) {
    ScopedTimeZone zone("UTC");
    const Status status = Status()
                              .paused_since(utc(2024, 3, 5, 0, 30))
                              .waiting(utc(2024, 3, 6, 12), "quota")
                              .not_applied("p", "t", utc(2024, 3, 5, 13, 5));
    EXPECT_EQ(explain_root_state(connected(status), now, Clock::H12),
              (Problems{{"Paused by you since 12:30 AM", paused_todo},
                        {"Changes wait until 6 Mar 12:00 PM: quota", waiting_todo},
                        {"Not applied here: p: t (since 1:05 PM)", not_applied_todo}}));
    // back() takes the last problem, the connection item, since any registry problem is listed
    // before it; 23:00 prints as "11:00 PM".
    EXPECT_EQ(explain_root_state(not_running("x", utc(2024, 3, 5, 23)), now, Clock::H12).back().what,
              "No daemon answers for this folder, since 11:00 PM");
}

// Called with `now` and the clock left to their defaults; the pause time lies years in the past,
// so it can never fall on the current day and the text always carries "3 Feb".
TEST(Explain, TheSettingsStoreClockAndTheSystemClockByDefault) {
    ScopedTimeZone zone("UTC");
    EXPECT_EQ(explain_root_state(connected(Status("paused").paused_since(utc(2001, 2, 3, 4, 5)))),
              (Problems{{"Paused by you since 3 Feb 04:05", paused_todo}}));
}

// count_scalars counts Unicode scalar values, not bytes, so the 112 holds whatever multi-byte
// characters the text contains.
TEST(Explain, WaitsForPersonTextHas112Characters) {
    EXPECT_EQ(waits_for_person_text(), waits_for_person);
    EXPECT_EQ(utf8::count_scalars(waits_for_person_text()), 112u);
}

// skip_advice looks for a known reason right after a ": " in the skip text and returns that
// reason's advice, or "" when none is found.
TEST(Explain, SkipAdviceByTheFirstReasonAfterAColonAndASpace) {
    const std::string move_out = "move it out of the sync root to stop this report";
    struct Row {
        std::string reason;
        std::string advice;
    };
    const Row table[] = {
        {"named pipes are not synced", move_out},
        {"sockets are not synced", move_out},
        {"character devices are not synced", move_out},
        {"block devices are not synced", move_out},
        {"another filesystem is mounted here; sync does not cross mounts", "sync that filesystem as its own root"},
        {"waiting for permission",
         "give this user access to it, or let the program that blocks it allow it; it is tried again by itself, and "
         "until then it stays as it was, never taken for deleted"},
        {"file keeps changing", "sync again once it has stopped changing"},
        {"vanished while being scanned", "sync again"},
        {"destination cannot represent this", "the server keeps the data; read it with `murla export`"},
        {"this filesystem cannot hold this name",
         "the server and other devices keep it, and it comes here once renamed there or the name in its way here is "
         "gone; read it with `murla export`"},
        {"something this device excludes is at that name",
         "move what is here, and the server's comes; or bring it in, by `murla include --merge` for a copy `murla "
         "status` lists as left here, or by changing the rule"},
        {"could not be read", "check the disk, then sync again"},
        {"this kind of entry is not synced here", move_out},
        {"the server has this name in another form, which this filesystem takes for the same name",
         "rename it here to the server's form, and the two merge; until then it does not go up, nor the server's come "
         "down"},
        {"this folder is read-only for you, so a change made here is not uploaded",
         "it stays here as it is; to keep it, move it out of the sync root, and the server's version comes back; or "
         "ask a manager of the folder for write access, and it goes up"},
    };
    // Each reason is tried five ways. After one "path: " prefix it matches, and after a nested
    // prefix with trailing text it still matches. On its own it gives "", and so does a colon
    // without a space or a space without a colon before it.
    for (const Row& row : table) {
        EXPECT_EQ(skip_advice("docs/thing: " + row.reason), row.advice) << row.reason;
        EXPECT_EQ(skip_advice("a: b: " + row.reason + " (errno 13)"), row.advice) << row.reason;
        EXPECT_EQ(skip_advice(row.reason), "") << row.reason;
        EXPECT_EQ(skip_advice("docs/thing:" + row.reason), "") << row.reason;
        EXPECT_EQ(skip_advice("docs/thing " + row.reason), "") << row.reason;
        // As a whole problem of a connected root.
        const std::string text = "some/path: " + row.reason;
        // Inside a connected root's status, a skip becomes a problem whose what is the whole skip
        // text and whose to-do is the advice.
        EXPECT_EQ(explain_root_state(connected(Status().skip(text)), now, Clock::H24), (Problems{{text, row.advice}}));
    }
    // Two reasons: the earlier one in the table wins, wherever it stands in the text.
    EXPECT_EQ(skip_advice("x: could not be read; y: named pipes are not synced"), move_out);
    // "file keeps changing" stands before "vanished while being scanned" in the table, so it wins
    // in either order in the text, as the next check shows too.
    EXPECT_EQ(skip_advice("x: file keeps changing, then: vanished while being scanned"),
              "sync again once it has stopped changing");
    EXPECT_EQ(skip_advice("x: vanished while being scanned, then: file keeps changing"),
              "sync again once it has stopped changing");
    // A reason must match exactly, case included.
    EXPECT_EQ(skip_advice("x: Named pipes are not synced"), "");
    // An empty text has no ": " to look after and gives "".
    EXPECT_EQ(skip_advice(""), "");
}

// With several roots, the menu line is prefixed with the last component of the root's path; the
// trailing slash is ignored, so the prefix is "Photos".
TEST(Explain, MenuLinesNameTheirRootWhenThereAreSeveral) {
    hub::RootState root = connecting();
    root.entry.path = "/home/ann/Photos/";
    const ProblemView problem{"Sync failed: disk full", error_todo};
    // "Photos: " followed by the problem's what; the to-do is not part of the line.
    EXPECT_EQ(next_entry_text(problem, root.entry, true), "Photos: Sync failed: disk full");
    EXPECT_EQ(next_entry_text(problem, root.entry, false), "Sync failed: disk full");
}

// status_phrase_helper prefixes the folder name when there are several roots and leaves the phrase
// as given. With one root it upper-cases the first character alone.
TEST(Explain, StatusPhrasesAsMenuNotes) {
    hub::RootState root = connecting();
    root.entry.path = "/home/ann/Photos";
    struct Row {
        bool several;
        std::string phrase;
        std::string expected;
    };
    // The first character gets its full upper case, which may be more than one character: "ß"
    // becomes "SS" and the "ﬁ" ligature "FI". "ǆ" takes the upper-case form "Ǆ", not the
    // title-case one. Digits and capitals stay as they are, and an empty phrase with several roots
    // still gets "Photos: ".
    const Row rows[] = {
        {false, "asking its daemon…", "Asking its daemon…"},
        {true, "asking its daemon…", "Photos: asking its daemon…"},
        {false, "", ""},
        {true, "", "Photos: "},
        {false, "Already capital", "Already capital"},
        {false, "1 thing", "1 thing"},
        {false, "élan vital", "Élan vital"},
        {false, "ßtraße", "SStraße"},       // full upper-casing of the one character
        {false, "ǆungla", "Ǆungla"},        // the upper case, not the title case
        {false, "ﬁle", "FIle"},
        {false, "ω", "Ω"},
        {false, "x", "X"},
    };
    // The phrase is streamed into the failure message so a failing row can be found.
    for (const Row& row : rows) {
        EXPECT_EQ(status_phrase_helper(row.several, root.entry, row.phrase), row.expected) << row.phrase;
    }
}

}  // namespace
}  // namespace murla::status
