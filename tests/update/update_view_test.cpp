/*
 * Tests make_update_view and build_update_view. make_update_view merges the hub's roots with
 * UpdateSources (policy, the optional state read from disk, the asked time and the current time)
 * into an UpdateView. build_update_view gathers those sources from the files under MURLA_USER_DIR.
 * Times are shown as clock strings relative to now. Parsed versions of the tray, the connected
 * daemons and the state's latest decide up_to_date and restarting. A failure to read the policy or
 * the state becomes the view's problem, with the policy failure reported first.
 */
#include "update/update_view.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "settings/scoped_env.h"
#include "support/temp_folder.h"

namespace murla::update {
namespace {

// 2026-03-05 14:00:00 UTC; the tests run with TZ=UTC and the 24-hour clock.
constexpr std::int64_t now = 1772719200;

hub::RootState root(std::string id, hub::ConnectionState connection) {
    hub::RootState state = hub::new_root_state(registry::RootEntry{"/r/" + id, id, "https://s", 0});
    state.connection = std::move(connection);
    return state;
}

// Only the status version is set; an empty version is how a connected daemon that reports none is
// modelled.
hub::RootState connected(std::string id, std::string version) {
    daemon::DaemonStatus status;
    status.version = std::move(version);
    return root(std::move(id), hub::connection::Connected{status});
}

hub::RootState not_running(std::string id) { return root(std::move(id), hub::connection::NotRunning{"no daemon", 5}); }
hub::RootState connecting(std::string id) { return root(std::move(id), hub::connection::Connecting{}); }

// Marks the state as read successfully from disk and pins now, so the rendered times in each test
// are stable.
UpdateSources with_state(Status state) {
    UpdateSources sources;
    sources.state = std::optional<Status>(std::move(state));
    sources.now = now;
    return sources;
}

TEST(UpdateView, WithoutAStateFileEverythingTakesItsDefault) {
    UpdateSources sources;
    sources.now = now;
    // With no state, no roots and default sources, the view differs from a default UpdateView only
    // in the Auto policy and the tray's own version.
    const UpdateView view = make_update_view({}, sources);
    UpdateView expected;
    expected.policy = Policy::Auto;
    expected.tray_version = std::string(tray_version);  // the project's version
    EXPECT_EQ(view, expected);
}

TEST(UpdateView, UpToDateAndRestarting) {
    struct Case {
        std::string name;
        std::optional<std::string> latest;
        std::optional<std::string> installed;
        std::optional<std::string> available;
        std::optional<std::string> error;
        std::vector<hub::RootState> roots;
        bool up_to_date;
        bool restarting;
    };
    const std::optional<std::string> none;
    // The cases show that up_to_date needs a parsable latest that the tray and every connected
    // daemon with a version reach, with no available version and no error. Restarting needs
    // installed to equal latest character for character, again with neither available nor error. A
    // daemon version that cannot be parsed, or a pre-release below latest, counts as behind.
    const std::vector<Case> cases = {
        {"no latest", none, "0.1.29", none, none, {}, false, false},
        {"the tray is at the latest", "0.1.29", none, none, none, {}, true, false},
        {"the tray is newer", "0.1.28", none, none, none, {}, true, false},
        {"latest with white space and v", " v0.1.29\n", none, none, none, {}, true, false},
        {"installed, not yet running", "0.1.30", "0.1.30", none, none, {}, false, true},
        {"installed with a v is another text", "0.1.30", "v0.1.30", none, none, {}, false, false},
        {"installed but something is available", "0.1.30", "0.1.30", "0.1.31", none, {}, false, false},
        {"installed but an error", "0.1.30", "0.1.30", none, "offline", {}, false, false},
        {"available", "0.1.29", none, "0.1.29", none, {}, false, false},
        {"error", "0.1.29", "0.1.29", none, "offline", {}, false, false},
        {"an old daemon", "0.1.29", none, none, none, {connected("a", "0.1.28")}, false, false},
        {"an old daemon, installed", "0.1.29", "0.1.29", none, none, {connected("a", "0.1.28")}, false, true},
        {"daemons at the latest", "0.1.29", none, none, none, {connected("a", "0.1.29"), connected("b", "v0.1.30")}, true, false},
        {"a daemon without a version is ignored", "0.1.29", none, none, none, {connected("a", "")}, true, false},
        {"a pre-release daemon", "0.1.29", none, none, none, {connected("a", "0.1.29-rc.1")}, false, false},
        {"a daemon with a garbage version", "0.1.29", none, none, none, {connected("a", "junk")}, false, false},
        {"roots not connected are ignored", "0.1.29", none, none, none, {connecting("a"), not_running("b")}, true, false},
        {"garbage latest", "latest!", none, none, none, {}, false, false},
        {"garbage latest, installed the same text", "latest!", "latest!", none, none, {}, false, true},
        {"pre-release latest", "0.1.30-rc.1", "0.1.30-rc.1", none, none, {}, false, true},
        {"the tray above a pre-release latest", "0.1.29-rc.1", none, none, none, {}, true, false},
    };
    // Only latest, installed, available and error are set, so other state members keep their
    // defaults and cannot sway either flag.
    for (const Case& c : cases) {
        Status state;
        state.latest = c.latest;
        state.installed = c.installed;
        state.available = c.available;
        state.error = c.error;
        const UpdateView view = make_update_view(c.roots, with_state(state));
        EXPECT_EQ(view.up_to_date, c.up_to_date) << c.name;
        EXPECT_EQ(view.restarting, c.restarting) << c.name;
    }
}

TEST(UpdateView, StateMembersAndTheirTimes) {
    Status state;
    state.policy = Policy::Off;  // the state's own policy is not shown
    state.checked = now - 3600;
    state.latest = "0.1.30";
    state.available = "0.1.30";
    state.waits = "the next restart";
    state.installed_at = now - 86400;  // shown without "installed"
    state.error = "offline";
    state.error_since = now - 60;
    state.rejected = {"0.1.28", "0.1.27"};
    const UpdateView view = make_update_view({}, with_state(state));
    // The view takes its policy from UpdateSources, whose default is Auto, and ignores the state's
    // own Off.
    EXPECT_EQ(view.policy, Policy::Auto);
    // now - 3600 falls on the same day, so only hours and minutes show; installed_at, a day back,
    // gains the day and month.
    EXPECT_EQ(view.checked_when, "13:00");
    EXPECT_EQ(view.latest, "0.1.30");
    EXPECT_EQ(view.available, "0.1.30");
    EXPECT_EQ(view.waits, "the next restart");
    EXPECT_EQ(view.installed, std::nullopt);
    EXPECT_EQ(view.installed_when, "4 Mar 14:00");
    EXPECT_EQ(view.error, "offline");
    EXPECT_EQ(view.error_when, "13:59");
    EXPECT_EQ(view.rejected, (std::vector<std::string>{"0.1.28", "0.1.27"}));

    // Times of 0 (or below) are not known; an error's time shows only with the error.
    Status quiet;
    quiet.checked = 0;
    quiet.installed = "0.1.29";
    quiet.installed_at = -1;
    quiet.error_since = now - 60;
    // error_when stays empty here even though error_since is positive, because no error text is
    // set.
    const UpdateView bare = make_update_view({}, with_state(quiet));
    EXPECT_EQ(bare.checked_when, std::nullopt);
    EXPECT_EQ(bare.installed, "0.1.29");
    EXPECT_EQ(bare.installed_when, std::nullopt);
    EXPECT_EQ(bare.error_when, std::nullopt);
    quiet.error = "offline";
    quiet.error_since = 0;
    EXPECT_EQ(make_update_view({}, with_state(quiet)).error_when, std::nullopt);
}

TEST(UpdateView, TheProblemIsTheSettingsFailureFirst) {
    struct Case {
        Result<Policy> policy;
        Result<std::optional<Status>> state;
        std::optional<Policy> shown_policy;
        std::optional<std::string> problem;
    };
    Status state;
    state.latest = "0.1.29";
    // A failed policy shows no policy and wins the problem slot even when the state also fails; a
    // good policy with a failed state shows the policy and the state's message.
    const std::vector<Case> cases = {
        {Policy::Notify, std::optional<Status>(), Policy::Notify, std::nullopt},
        {fail("the update policy: bad"), std::optional<Status>(state), std::nullopt, "the update policy: bad"},
        {fail("the update policy: bad"), fail("cannot read s: bad"), std::nullopt, "the update policy: bad"},
        {Policy::Off, fail("cannot read s: bad"), Policy::Off, "cannot read s: bad"},
    };
    for (const Case& c : cases) {
        UpdateSources sources;
        sources.policy = c.policy;
        sources.state = c.state;
        sources.now = now;
        const UpdateView view = make_update_view({}, sources);
        EXPECT_EQ(view.policy, c.shown_policy);
        EXPECT_EQ(view.problem, c.problem);
    }
    // An unreadable state shows the defaults.
    UpdateSources unreadable;
    unreadable.state = fail("cannot read s: bad");
    unreadable.now = now;
    // A state that cannot be read leaves latest unset, so up_to_date is false.
    EXPECT_EQ(make_update_view({}, unreadable).latest, std::nullopt);
    EXPECT_FALSE(make_update_view({}, unreadable).up_to_date);
}

TEST(UpdateView, CanAskWhenAnyRootIsConnected) {
    struct Case {
        std::vector<hub::RootState> roots;
        bool can_ask;
    };
    // can_ask is true as soon as any one root is connected, whatever the others are or whether
    // that root reports a version.
    const std::vector<Case> cases = {
        {{}, false},
        {{connecting("a"), not_running("b"), root("c", hub::connection::Untrusted{"x", 1}),
          root("d", hub::connection::Unreachable{"y", 2})},
         false},
        {{not_running("a"), connected("b", "")}, true},
    };
    for (const Case& c : cases) {
        UpdateSources sources;
        sources.now = now;
        EXPECT_EQ(make_update_view(c.roots, sources).can_ask, c.can_ask);
        // asking_daemons is copied from the sources unchanged, whatever the roots.
        EXPECT_FALSE(make_update_view(c.roots, sources).asking_daemons);
        sources.asking_daemons = true;
        EXPECT_TRUE(make_update_view(c.roots, sources).asking_daemons);
    }
}

TEST(UpdateView, ARequestIsAskingForTwentyMinutesThenUnanswered) {
    constexpr std::int64_t asked = now - 600;  // 13:50
    struct Case {
        std::string name;
        std::optional<std::int64_t> asked;
        std::int64_t now;
        std::int64_t checked;
        std::int64_t tried;
        std::optional<std::string> error;
        std::int64_t error_since;
        std::optional<std::string> asking;
        std::optional<std::string> unanswered;
    };
    const std::optional<std::string> none;
    // asking shows the asked time for the first 1,199 s, and unanswered shows it from 1,200 s on.
    // A check at or after the request, an attempt after it, or an error raised after it counts as
    // an answer and hides both. Now falling before asked keeps the state at asking. In the last
    // case checked equals asked, which counts as an answer, so neither shows even though now is at
    // its maximum.
    const std::vector<Case> cases = {
        {"never asked", std::nullopt, now, 0, 0, none, 0, none, none},
        {"just asked", asked, asked, 0, 0, none, 0, "13:50", none},
        {"1,199 s later", asked, asked + 1199, 0, 0, none, 0, "13:50", none},
        {"1,200 s later", asked, asked + 1200, 0, 0, none, 0, none, "13:50"},
        {"a day later", asked, asked + 86400, 0, 0, none, 0, none, "5 Mar 13:50"},
        {"the clock went back", asked, asked - 5000, 0, 0, none, 0, "13:50", none},
        {"checked at the request", asked, asked + 10, asked, 0, none, 0, none, none},
        {"checked just before", asked, asked + 10, asked - 1, asked - 1, none, 0, "13:50", none},
        {"tried after", asked, asked + 5000, 0, asked + 1, none, 0, none, none},
        {"an error after", asked, asked + 10, 0, 0, "offline", asked + 1, none, none},
        {"an old error time without an error", asked, asked + 10, 0, 0, none, asked + 1, "13:50", none},
        {"an error from before", asked, asked + 1300, asked - 9, 0, "offline", asked - 1, none, "13:50"},
        {"the smallest times", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
         std::numeric_limits<std::int64_t>::min(), 0, none, 0, none, none},
    };
    for (const Case& c : cases) {
        Status state;
        state.checked = c.checked;
        state.tried = c.tried;
        state.error = c.error;
        state.error_since = c.error_since;
        UpdateSources sources = with_state(state);
        sources.asked = c.asked;
        sources.now = c.now;
        const UpdateView view = make_update_view({}, sources);
        EXPECT_EQ(view.asking, c.asking) << c.name;
        EXPECT_EQ(view.unanswered, c.unanswered) << c.name;
    }
}

TEST(UpdateView, AFarFutureRequestOnAMaximalClockDoesNotOverflow) {
    UpdateSources sources = with_state(Status{});
    sources.asked = std::numeric_limits<std::int64_t>::max();
    sources.now = std::numeric_limits<std::int64_t>::min();
    // now - asked would not fit in 64 bits here; the view treats it like a clock that went back
    // and keeps asking.
    const UpdateView view = make_update_view({}, sources);
    EXPECT_TRUE(view.asking.has_value());
    EXPECT_EQ(view.unanswered, std::nullopt);
}

TEST(BuildUpdateView, ReadsBothFilesFromDisk) {
    murla::testing::TempFolder folder;
    murla::testing::ScopedEnv env;
    // The user directory points at an empty temporary folder, so neither file exists at first.
    env.set("MURLA_USER_DIR", folder.path().string());

    // Missing files give the default policy and no problem, and without a latest nothing is up to
    // date.
    UpdateView empty = build_update_view({});
    EXPECT_EQ(empty.policy, Policy::Auto);
    EXPECT_EQ(empty.problem, std::nullopt);
    EXPECT_FALSE(empty.up_to_date);

    murla::testing::write_file(folder / "update-settings.json", R"({"policy": "notify"})");
    murla::testing::write_file(folder / "update-state.json", R"({"latest": "0.1.29"})");
    const UpdateView view = build_update_view({connected("a", "0.1.29")});
    EXPECT_EQ(view.policy, Policy::Notify);
    EXPECT_EQ(view.latest, "0.1.29");
    EXPECT_TRUE(view.up_to_date);
    EXPECT_TRUE(view.can_ask);

    // Policy names are matched case-sensitively, so "Off" is rejected. Its error wins over the
    // state file's null checked, and latest falls back to unset.
    murla::testing::write_file(folder / "update-settings.json", R"({"policy": "Off"})");
    murla::testing::write_file(folder / "update-state.json", R"({"checked": null})");
    const UpdateView bad = build_update_view({});
    EXPECT_EQ(bad.policy, std::nullopt);
    EXPECT_EQ(bad.problem, "the update policy: unknown variant `Off`, expected one of `auto`, `notify`, `off`");
    EXPECT_EQ(bad.latest, std::nullopt);

    // With a valid empty settings object, the state file's error surfaces, naming the file's path
    // and the parser's position.
    murla::testing::write_file(folder / "update-settings.json", R"({})");
    EXPECT_EQ(build_update_view({}).problem,
              "cannot read " + (folder / "update-state.json").string() +
                  ": invalid type: null, expected i64 at line 1 column 16");
}

}  // namespace
}  // namespace murla::update
