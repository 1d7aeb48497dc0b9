// A root whose daemon reports many recent changes, from the daemon's line through the hub's
// subscription to the page's view of the root.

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
#include "status/root_views.h"
#include "support/test_daemon.h"
#include "support/wait_limit.h"

namespace murla::status {
namespace {

namespace step = test::step;
using namespace std::chrono_literals;

// The record of a root after its daemon sent one status with these recent changes.
hub::RootState subscribed_root(const std::vector<std::int64_t>& recent_times) {
    const std::string id = test::unique_root_id("reported");
    test::TestDaemon daemon(id, {{step::ReadLine{}, step::Send{test::status_line(3, recent_times)}, step::Silence{}}});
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
        const hub::RootState root = subscribed_root(newest_first);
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

}  // namespace
}  // namespace murla::status
