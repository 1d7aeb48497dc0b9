// A root whose daemon reports many recent changes, changes not applied or skips, from the daemon's
// line through the hub's subscription to the page's view of the root.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hub/hub.h"
#include "hub/kept_recent.h"
#include "hub/subscription.h"
#include "status/explain.h"
#include "status/root_views.h"
#include "support/test_daemon.h"
#include "support/wait_limit.h"

namespace murla::status {
namespace {

namespace step = test::step;
using namespace std::chrono_literals;

// The record of a root after its daemon sent this status line.
hub::RootState subscribed_root(const std::string& status_line) {
    const std::string id = test::unique_root_id("reported");
    test::TestDaemon daemon(id, {{step::ReadLine{}, step::Send{status_line}, step::Silence{}}});
    hub::Hub hub;
    hub.write([&](hub::HubState& state) { state.roots.push_back(hub::new_root_state({"/r", id, "s", 0})); });
    const hub::KeepFlag keep = hub::find_root_snapshot(hub, id)->keep;
    std::future<void> loop = std::async(std::launch::async, [&] { hub::subscription_loop(hub, id, *keep); });
    {
        auto held = hub.lock();
        const auto limit = std::chrono::steady_clock::now() + murla::testing::ready_limit;
        while (hub.state(held).roots.front().connections == 0 && std::chrono::steady_clock::now() < limit) {
            hub::hub_wait_for_change(hub, held, hub.state(held).generation, 100ms);
        }
    }
    keep->clear();
    EXPECT_EQ(loop.wait_for(murla::testing::ready_limit), std::future_status::ready);
    return *hub::find_root_snapshot(hub, id);
}

// The page shows the newest hundred and counts every other change the daemon reported, also
// those the hub did not keep.
TEST(ReportedRecent, ThePageCountsEveryChangeTheDaemonReportedBeyondThoseShown) {
    struct Case {
        const char* name;
        std::size_t reported;
    };
    const std::vector<Case> cases = {
        {"fewer than the page shows", 40},
        {"more than the page shows, fewer than the hub keeps", 400},
        {"more than the hub keeps", hub::hub_recent_limit * 2 + 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int64_t> newest_first(c.reported);
        for (std::size_t i = 0; i < c.reported; ++i) newest_first[i] = 1'700'000'000 - static_cast<std::int64_t>(i);
        const hub::RootState root = subscribed_root(test::status_line(3, newest_first));
        ASSERT_TRUE(std::holds_alternative<hub::connection::Connected>(root.connection));

        const std::vector<RootView> views = build_root_views({root}, 1'700'000'000, settings::Clock::H24);
        ASSERT_EQ(views.size(), 1u);
        const std::size_t shown = std::min(c.reported, page_recent_limit);
        ASSERT_EQ(views[0].recent.size(), shown);
        EXPECT_EQ(views[0].recent.front().path, "f0");
        EXPECT_EQ(views[0].recent.back().path, "f" + std::to_string(shown - 1));
        EXPECT_EQ(views[0].recent_more, c.reported - shown);
    }
}

// A status with `skips` skips ("s{i}: file keeps changing") and `not_applied` changes not applied
// ("n{i}", since 1,700,000,000 + (7 i mod `not_applied`): neither newest nor oldest first), and
// the daemon's count of changes not applied.
std::string problems_line(std::size_t skips, std::size_t not_applied, std::uint64_t count) {
    std::string line = R"({"reply":"status","pid":3,"state":"idle","last_sync":1,"last_synced":0,"head":2,"syncs":3,)"
                       R"("watched":4,"unwatched":0,"watch_limit_reached":false,"skips":[)";
    for (std::size_t i = 0; i < skips; ++i) line += (i ? ",\"s" : "\"s") + std::to_string(i) + ": file keeps changing\"";
    line += R"(],"not_applied":[)";
    for (std::size_t i = 0; i < not_applied; ++i) {
        line += (i ? R"(,{"path":"n)" : R"({"path":"n)") + std::to_string(i) + R"(","text":"refused","since":)" +
                std::to_string(1'700'000'000 + (7 * i) % not_applied) + "}";
    }
    return line + R"(],"not_applied_count":)" + std::to_string(count) + "}\n";
}

// The hub keeps as many skips and changes not applied as the page shows, the newest changes in
// the daemon's order; the words after them count every other one the daemon listed or counted.
TEST(ReportedProblems, ThePageShowsTheFirstSkipsAndNewestChangesNotAppliedAndCountsTheRest) {
    struct Case {
        const char* name;
        std::size_t skips;
        std::size_t not_applied;
        std::uint64_t count;
        std::uint64_t skips_more;        // in "And {} more skipped here"; 0: no such line
        std::uint64_t not_applied_more;  // in "And {} more not applied here"; 0: no such line
    };
    const std::vector<Case> cases = {
        {"a few, the count above those listed", 3, 10, 12, 0, 2},
        {"a few, the count below those listed", 3, 10, 4, 0, 0},
        {"exactly as many as shown", page_skips_limit, page_not_applied_limit, page_not_applied_limit, 0, 0},
        {"many, the count above those listed", 700, 1000, 1500, 500, 1300},
        {"many, without a count", 201, 1000, 0, 1, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const hub::RootState root = subscribed_root(problems_line(c.skips, c.not_applied, c.count));
        const auto* connected = std::get_if<hub::connection::Connected>(&root.connection);
        ASSERT_TRUE(connected);
        const std::size_t skips_shown = std::min(c.skips, page_skips_limit);
        const std::size_t not_applied_shown = std::min(c.not_applied, page_not_applied_limit);
        EXPECT_EQ(connected->status->skips.size(), skips_shown);
        EXPECT_EQ(connected->status->not_applied.size(), not_applied_shown);
        EXPECT_EQ(connected->skips_dropped, c.skips - skips_shown);
        EXPECT_EQ(connected->not_applied_dropped, c.not_applied - not_applied_shown);

        const std::vector<ProblemView> problems = explain_root_state(root, 1'700'000'000, settings::Clock::H24);
        std::vector<std::string> skipped;
        std::vector<std::string> not_applied;
        std::vector<std::string> more;
        for (const ProblemView& problem : problems) {
            if (problem.what.starts_with("And ")) {
                more.push_back(problem.what);
            } else if (problem.what.starts_with("Not applied here: ")) {
                not_applied.push_back(problem.what.substr(18, problem.what.find(':', 18) - 18));
            } else {
                skipped.push_back(problem.what.substr(0, problem.what.find(':')));
            }
        }
        ASSERT_EQ(skipped.size(), skips_shown);
        EXPECT_EQ(skipped.front(), "s0");
        EXPECT_EQ(skipped.back(), "s" + std::to_string(skips_shown - 1));
        // The newest by `since`, in the daemon's order.
        std::vector<std::string> newest;
        for (std::size_t i = 0; i < c.not_applied; ++i) {
            if ((7 * i) % c.not_applied >= c.not_applied - not_applied_shown) newest.push_back("n" + std::to_string(i));
        }
        EXPECT_EQ(not_applied, newest);
        std::vector<std::string> expected_more;
        if (c.skips_more) expected_more.push_back("And " + std::to_string(c.skips_more) + " more skipped here");
        if (c.not_applied_more) {
            expected_more.push_back("And " + std::to_string(c.not_applied_more) + " more not applied here");
        }
        EXPECT_EQ(more, expected_more);
    }
}

}  // namespace
}  // namespace murla::status
