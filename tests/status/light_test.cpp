/*
 * Checks the light each root gets, its one-line status text and the overall light over several
 * roots. Light values are ordered by severity from Synced at 0 to NotRunning at 5, and
 * overall_light picks the highest, giving NotRunning for an empty list. One table of cases covers
 * each rule. It includes pairs of flags that show which one wins, since the light and the line
 * rank flags differently. Times are printed in a zone held by ScopedTimeZone against a fixed `now`
 * on 5 March 2024.
 */
#include "status/light.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "status/root_states.h"
#include "status/scoped_environment.h"

namespace murla::status {
namespace {

using settings::Clock;
using namespace testing;

// Extreme instants: max64 as a time that has no calendar date, min64 as a round start so far back
// that the elapsed time would overflow.
constexpr std::int64_t max64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();

// Now: 5 March 2024, 14:07:30 UTC.
const std::int64_t now = utc(2024, 3, 5, 14, 7, 30);
// Same day as `now`, so it prints as "12:00"; yesterday_noon falls a day earlier and prints as "4
// Mar 12:00".
const std::int64_t noon = utc(2024, 3, 5, 12);
const std::int64_t yesterday_noon = utc(2024, 3, 4, 12);

// An upload round fixed at 3 of 40 chunks; only its start varies, and the line shows the time from
// `started` to `now`.
daemon::Progress uploading(std::int64_t started) {
    daemon::Progress p;
    p.phase = daemon::SyncPhase::Uploading;
    p.done = 3;
    p.total = 40;
    p.started = started;
    return p;
}

// Enum values must match the severity order that overall_light relies on; light_name gives the
// machine name and light_word the displayed one, which differs only for Error ("needs attention")
// and NotRunning ("not running").
TEST(Light, NamesAndWordsInSeverityOrder) {
    struct Row {
        Light light;
        int order;
        const char* name;
        const char* word;
    };
    const Row rows[] = {
        {Light::Synced, 0, "synced", "synced"},
        {Light::Syncing, 1, "syncing", "syncing"},
        {Light::Waiting, 2, "waiting", "waiting"},
        {Light::Paused, 3, "paused", "paused"},
        {Light::Error, 4, "error", "needs attention"},
        {Light::NotRunning, 5, "not_running", "not running"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(static_cast<int>(row.light), row.order);
        EXPECT_EQ(light_name(row.light), row.name);
        EXPECT_EQ(light_word(row.light), row.word);
    }
}

// One row: a name streamed on failure, the root, its expected light and its expected line.
struct Case {
    const char* what;
    hub::RootState root;
    Light light;
    std::string line;
};

// Every rule of the light and of the line, and the pairs that their different orders give.
std::vector<Case> cases() {
    // For the light, a feed down or an "error" state gives Error, even while paused or syncing. A
    // "paused" state gives Paused with a pause time and Error without one. Any other pause time
    // gives Paused. Then syncing or an empty state gives Syncing; partial, waiting or unwatched
    // gives Waiting; anything else gives Synced.
    const std::string untrusted_text = "a program of another user (process 42) answers at the daemon's address";
    // The line ranks flags differently: with a pause time that is not a "paused" state, it shows
    // the last sync instead of the syncing progress. An empty state reads "starting" over syncing.
    // Syncing progress wins over partial. "now - 75" prints "1 min 15 s", and a start after `now`
    // prints "0 s". With min64 the result is 2562047788015215 h 30 min, which is
    // 9223372036854775800 s, the int64 maximum less 7 s: the difference is held at the maximum and
    // seconds drop once hours show. A last sync at -86400 prints "31 Dec 00:00", with no year.
    return {
        {"connecting", connecting(), Light::NotRunning, "connecting to its daemon"},
        {"not running today", not_running("no daemon answers", utc(2024, 3, 5, 9, 15)), Light::NotRunning,
         "not running, since 09:15"},
        {"not running since yesterday", not_running("no daemon answers", utc(2024, 3, 4, 9, 15)), Light::NotRunning,
         "not running, since 4 Mar 09:15"},
        {"not running since no real time", not_running("x", max64), Light::NotRunning,
         "not running, since 9223372036854775807"},
        {"untrusted", untrusted(untrusted_text, noon), Light::NotRunning, "not reached: " + untrusted_text},
        {"unreachable", unreachable("cannot reach the daemon: Broken pipe (os error 32)", noon), Light::NotRunning,
         "not reached: cannot reach the daemon: Broken pipe (os error 32)"},

        {"feed down", connected(Status().feed_down("connection refused").last_synced(noon)), Light::Error,
         "cannot reach the server: connection refused"},
        {"feed down while paused by you",
         connected(Status("paused").paused_since(noon).feed_down("timed out")), Light::Error,
         "cannot reach the server: timed out"},
        {"feed down in error", connected(Status("error").detail("disk full").feed_down("timed out")), Light::Error,
         "cannot reach the server: timed out"},
        {"feed down while syncing", connected(Status().syncing().progress(uploading(now)).feed_down("dns")),
         Light::Error, "cannot reach the server: dns"},

        {"error with detail", connected(Status("error").detail("disk full")), Light::Error, "sync failed: disk full"},
        {"error without detail", connected(Status("error")), Light::Error, "sync failed: see its log"},
        {"error while paused by you", connected(Status("error").paused_since(noon)), Light::Error,
         "sync failed: see its log"},
        {"error while syncing", connected(Status("error").syncing().progress(uploading(now))), Light::Error,
         "sync failed: see its log"},

        {"paused by you", connected(Status("paused").paused_since(utc(2024, 3, 5, 13))), Light::Paused,
         "paused by you since 13:00"},
        {"paused by you yesterday", connected(Status("paused").paused_since(yesterday_noon)), Light::Paused,
         "paused by you since 4 Mar 12:00"},
        {"paused itself", connected(Status("paused")), Light::Error, "paused: it waits for a person"},
        {"paused itself with detail", connected(Status("paused").detail("the folder is gone")), Light::Error,
         "paused: the folder is gone"},

        {"pause time with a synced state", connected(Status().paused_since(noon).last_synced(noon)), Light::Paused,
         "synced at 12:00"},
        {"pause time while syncing",
         connected(Status().paused_since(noon).syncing().progress(uploading(now)).last_synced(noon)), Light::Paused,
         "synced at 12:00"},
        {"pause time with an empty state", connected(Status("").paused_since(noon)), Light::Paused, "starting"},
        {"pause time, partial", connected(Status("partial").paused_since(noon)), Light::Paused,
         "partly synced: some changes wait"},
        {"pause time, waiting", connected(Status().paused_since(noon).waiting(utc(2024, 3, 5, 15), "rate limited")),
         Light::Paused, "changes wait until 15:00: rate limited"},
        {"pause time, never synced", connected(Status().paused_since(noon)), Light::Paused, "not fully synced yet"},

        {"syncing without progress", connected(Status().syncing().last_synced(noon)), Light::Syncing, "syncing"},
        {"syncing with progress", connected(Status().syncing().progress(uploading(now - 75))), Light::Syncing,
         "syncing: uploading, 3 of 40 chunks, for 1 min 15 s"},
        {"syncing, round started in the future", connected(Status().syncing().progress(uploading(now + 500))),
         Light::Syncing, "syncing: uploading, 3 of 40 chunks, for 0 s"},
        {"syncing, round started at the start of time", connected(Status().syncing().progress(uploading(min64))),
         Light::Syncing, "syncing: uploading, 3 of 40 chunks, for 2562047788015215 h 30 min"},
        {"syncing while partial", connected(Status("partial").syncing().progress(uploading(now))), Light::Syncing,
         "syncing: uploading, 3 of 40 chunks, for 0 s"},
        {"syncing while waiting", connected(Status().syncing().waiting(noon, "x")), Light::Syncing, "syncing"},
        {"syncing with unwatched folders", connected(Status().syncing().unwatched(5)), Light::Syncing, "syncing"},

        {"empty state", connected(Status("")), Light::Syncing, "starting"},
        {"empty state while syncing", connected(Status("").syncing().progress(uploading(now))), Light::Syncing,
         "starting"},
        {"empty state with a wait", connected(Status("").waiting(noon, "x")), Light::Syncing, "starting"},

        {"partial", connected(Status("partial").last_synced(noon)), Light::Waiting, "partly synced: some changes wait"},
        {"partial with detail", connected(Status("partial").detail("3 changes wait")), Light::Waiting,
         "partly synced: 3 changes wait"},
        {"partial and waiting", connected(Status("partial").waiting(noon, "x")), Light::Waiting,
         "partly synced: some changes wait"},

        {"waiting today", connected(Status().waiting(utc(2024, 3, 5, 15), "the server asked to slow down")),
         Light::Waiting, "changes wait until 15:00: the server asked to slow down"},
        {"waiting until tomorrow", connected(Status().waiting(utc(2024, 3, 6, 9), "quota").last_synced(noon)),
         Light::Waiting, "changes wait until 6 Mar 09:00: quota"},
        {"waiting with unwatched folders", connected(Status().waiting(noon, "x").unwatched(2)), Light::Waiting,
         "changes wait until 12:00: x"},

        {"unwatched folders", connected(Status().unwatched(5).last_synced(noon)), Light::Waiting, "synced at 12:00"},
        {"unwatched folders, never synced", connected(Status().unwatched(5)), Light::Waiting, "not fully synced yet"},

        {"synced today", connected(Status().last_synced(noon)), Light::Synced, "synced at 12:00"},
        {"synced yesterday", connected(Status().last_synced(yesterday_noon)), Light::Synced, "synced at 4 Mar 12:00"},
        {"never synced", connected(Status()), Light::Synced, "not fully synced yet"},
        {"synced before 1970", connected(Status().last_synced(-86400)), Light::Synced, "synced at 31 Dec 00:00"},
        {"progress left over, not syncing", connected(Status().progress(uploading(now)).last_synced(noon)),
         Light::Synced, "synced at 12:00"},
        {"a capitalised Error is not an error", connected(Status("Error").last_synced(noon)), Light::Synced,
         "synced at 12:00"},
        {"a capitalised Paused is not a pause", connected(Status("Paused").last_synced(noon)), Light::Synced,
         "synced at 12:00"},
        {"a state of white space is not empty", connected(Status(" ").last_synced(noon)), Light::Synced,
         "synced at 12:00"},
        {"an unknown state", connected(Status("idle").last_synced(noon)), Light::Synced, "synced at 12:00"},
    };
}

// Both the light and the line are checked for each case, with times printed in UTC.
TEST(Light, EveryRuleOfTheLightAndTheLine) {
    ScopedTimeZone zone("UTC");
    for (const Case& c : cases()) {
        EXPECT_EQ(root_light_index(c.root), c.light) << c.what;
        EXPECT_EQ(root_status_line(c.root, now, Clock::H24), c.line) << c.what;
    }
}

// Times on the 12-hour clock: 00:05 prints as "12:05 AM" and 09:00 as "9:00 AM", and dates other
// than today keep their day and month.
TEST(Light, LinesOnTheTwelveHourClock) {
    ScopedTimeZone zone("UTC");
    struct Row {
        hub::RootState root;
        std::string line;
    };
    const Row rows[] = {
        {not_running("x", utc(2024, 3, 5, 0, 5)), "not running, since 12:05 AM"},
        {connected(Status("paused").paused_since(utc(2024, 3, 5, 13))), "paused by you since 1:00 PM"},
        {connected(Status().waiting(utc(2024, 3, 6, 9), "quota")), "changes wait until 6 Mar 9:00 AM: quota"},
        {connected(Status().last_synced(yesterday_noon)), "synced at 4 Mar 12:00 PM"},
    };
    for (const Row& row : rows) EXPECT_EQ(root_status_line(row.root, now, Clock::H12), row.line);
}

TEST(Light, LineInTheLocalZone) {
    // Stops with a message naming the missing zone data, rather than failing later on a wrong
    // time.
    ASSERT_TRUE(zone_installed("Europe/Berlin")) << "no tzdata for Europe/Berlin (the tzdata package)";
    ScopedTimeZone zone("Europe/Berlin");
    // Europe/Berlin is UTC+1 in early March, so a last sync at 12:00 UTC prints as 13:00.
    EXPECT_EQ(root_status_line(connected(Status().last_synced(noon)), now, Clock::H24), "synced at 13:00");
}

// The clock argument is left to its default; the last sync falls on the day before, so the date is
// printed.
TEST(Light, TheSettingsStoreClockByDefault) {
    ScopedTimeZone zone("UTC");
    EXPECT_EQ(root_status_line(connected(Status().last_synced(yesterday_noon)), now), "synced at 4 Mar 12:00");
}

// Takes the most severe light of the given roots.
TEST(Light, OverallIsTheMostSevere) {
    struct Row {
        std::vector<hub::RootState> roots;
        Light overall;
    };
    const hub::RootState synced = connected(Status().last_synced(noon));
    const hub::RootState paused = connected(Status("paused").paused_since(noon));
    const hub::RootState syncing = connected(Status().syncing());
    const hub::RootState failed = connected(Status("error"));
    // An empty list gives NotRunning, and a connecting root among connected ones raises the whole
    // result to NotRunning.
    const Row rows[] = {
        {{}, Light::NotRunning},
        {{synced}, Light::Synced},
        {{synced, synced}, Light::Synced},
        {{synced, paused}, Light::Paused},
        {{paused, synced, syncing}, Light::Paused},
        {{syncing, synced}, Light::Syncing},
        {{failed, paused}, Light::Error},
        {{synced, connecting(), failed}, Light::NotRunning},
    };
    // The row's root count is streamed into the failure message to tell the rows apart.
    for (const Row& row : rows) EXPECT_EQ(overall_light(row.roots), row.overall) << row.roots.size();
}

}  // namespace
}  // namespace murla::status
