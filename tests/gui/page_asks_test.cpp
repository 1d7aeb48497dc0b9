// A root's list asked for again and again through the page's real dispatcher, against the scripted
// test daemon: a newer ask of a root's list ends the one before at once (its connection closed, its
// threads and descriptor freed, its outcome neither kept nor stored), for the recently-deleted
// list and for the conflicts refresh alike.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "daemon/request_end.h"
#include "gui/command_fixture.h"
#include "gui/page_calls.h"
#include "hub/thread_support.h"
#include "support/many_deleted.h"
#include "support/test_daemon.h"
#include "support/wait_limit.h"

namespace murla {
namespace {

using namespace std::chrono_literals;
namespace step = test::step;
using Clock = std::chrono::steady_clock;
using test::args_for;
using test::call;
using test::start_call;
using test::TestDaemon;

constexpr std::int64_t t0 = 1'700'000'000;
const std::string ended = "err " + std::string(daemon::request_ended_text);

std::size_t threads_now() { return hub::testing::thread_count(); }
std::size_t descriptors_now() { return hub::testing::count_entries("/proc/self/fd"); }

// Every request here may wait the real 600 s or 60 s; none does.
using PageAsks = test::CommandFixture;

// Refresh pressed 50 times while the daemon never answers: each ask ends the one before, whose
// connection closes long before its 600 s limit. In the end one request is open, and the tray's
// threads and descriptors are back near where they were (the pool's idle threads end after 10 s).
TEST_F(PageAsks, FiftyAsksOfOneRootLeaveOneRequestOpen) {
    TestDaemon daemon(test::unique_root_id("refreshed"), {{step::ReadLine{}, step::Silence{}}});
    const std::string& id = daemon.root_id();
    add_connected(id);
    ASSERT_TRUE(call("snapshot").starts_with("ok "));  // the page's task threads run before counting
    const std::size_t threads_before = threads_now() - daemon.threads();
    const std::size_t descriptors_before = descriptors_now();

    constexpr std::size_t asks = 50;
    std::vector<std::shared_ptr<test::RecordingResponder>> calls;
    std::vector<Clock::time_point> asked_at;
    for (std::size_t i = 0; i < asks; ++i) {
        asked_at.push_back(Clock::now());
        calls.push_back(start_call("deleted", args_for(id, R"(,"days":30)")));
        ASSERT_TRUE(daemon.wait_for_connections(i + 1)) << i;
    }
    Clock::duration slowest{0};
    for (std::size_t i = 0; i + 1 < asks; ++i) {
        EXPECT_EQ(calls[i]->wait(), ended) << i;
        ASSERT_TRUE(daemon.wait_for_tray_close(i)) << i;
        slowest = std::max(slowest, *daemon.tray_closed_at(i) - asked_at[i + 1]);
    }
    // Closed by the newer ask, not by a limit (a loaded machine may take its time, never 600 s).
    std::cout << "slowest close after being overtaken: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count() << " ms\n";
    EXPECT_LT(slowest, testing::ready_limit);

    const auto settled = [&] {
        return threads_now() - daemon.threads() <= threads_before + 4 && descriptors_now() <= descriptors_before + 4;
    };
    for (const auto limit = Clock::now() + 2 * testing::ready_limit; !settled() && Clock::now() < limit;) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_LE(threads_now() - daemon.threads(), threads_before + 4);
    EXPECT_LE(descriptors_now(), descriptors_before + 4);
    EXPECT_EQ(daemon.connections(), asks);
    EXPECT_FALSE(daemon.tray_closed_at(asks - 1));
    EXPECT_EQ(calls.back()->count(), 0u);
    EXPECT_EQ(daemon.received(asks - 1), "{\"op\":\"deleted\",\"days\":30}\n");
}

// The older ask's answer is in hand, not yet kept or stored, when a newer ask of the root starts:
// it is neither kept nor stored in the hub, and the page gets the failure it drops; the newer
// ask's list is the one kept and stored.
TEST_F(PageAsks, AnAnswerInHandWhenANewerAskStartsIsNeitherKeptNorStored) {
    TestDaemon daemon(test::unique_root_id("just-ended"),
                      {{step::ReadLine{}, step::Send{test::many_deleted_line(1000, t0)}},
                       {step::ReadLine{}, step::WaitGate{"newer"}, step::Send{test::many_deleted_line(500, t0)}}});
    const std::string& id = daemon.root_id();
    add_connected(id);
    // The first request to return waits there, its answer in hand, until the newer ask connected.
    auto in_hand = std::make_shared<std::promise<void>>();
    auto returns = std::make_shared<std::atomic<int>>(0);
    daemon::RequestTiming timing;
    timing.before_return = [in_hand, returns, &daemon] {
        if (returns->fetch_add(1) != 0) return;
        in_hand->set_value();
        EXPECT_TRUE(daemon.wait_for_connections(2));
    };
    gui::set_command_request_timing(timing);

    const auto older = start_call("deleted", args_for(id, R"(,"days":30)"));
    ASSERT_EQ(in_hand->get_future().wait_for(testing::ready_limit), std::future_status::ready);
    const auto newer = start_call("deleted", args_for(id, R"(,"days":30)"));
    EXPECT_EQ(older->wait(), ended);
    ASSERT_TRUE(root(id));
    EXPECT_FALSE(root(id)->deleted);

    daemon.open_gate("newer");
    const std::optional<std::string> answer = newer->wait();
    ASSERT_TRUE(answer && answer->starts_with("ok ")) << answer.value_or("none");
    EXPECT_NE(answer->find(R"("listed":500,)"), std::string::npos);
    ASSERT_TRUE(root(id)->deleted && root(id)->deleted->result.ok());
    EXPECT_EQ(root(id)->deleted->result->size(), 500u);
    EXPECT_EQ(daemon.connections(), 2u);
}

// The Conflicts tab shown again (or a conflict settled) while the daemon is slow to list them: the
// newer refresh ends the older, which stores nothing, not even its failure, in the hub.
TEST_F(PageAsks, ANewerConflictsRefreshEndsTheOlderWhichStoresNothing) {
    const std::string one_conflict = test::reply_line(
        R"({"reply":"conflicts","open":[{"seq":1,"time":2,"device_name":"d","copy":"/c","copy_display":"c"}]})");
    TestDaemon daemon(test::unique_root_id("refresh-conflicts"),
                      {{step::ReadLine{}, step::Silence{}},
                       {step::ReadLine{}, step::WaitGate{"newer"}, step::Send{one_conflict}}});
    const std::string& id = daemon.root_id();
    add_connected(id);

    const auto older = start_call("refresh_conflicts", args_for(id));
    ASSERT_TRUE(daemon.wait_for_connections(1));
    const auto newer = start_call("refresh_conflicts", args_for(id));
    EXPECT_EQ(older->wait(), ended);
    EXPECT_TRUE(daemon.wait_for_tray_close(0));
    ASSERT_TRUE(daemon.wait_for_connections(2));
    EXPECT_FALSE(root(id)->conflicts);

    daemon.open_gate("newer");
    EXPECT_EQ(newer->wait(), "ok null");
    ASSERT_TRUE(root(id)->conflicts && root(id)->conflicts->result.ok());
    EXPECT_EQ(root(id)->conflicts->result->size(), 1u);
    EXPECT_EQ(daemon.received(1), "{\"op\":\"conflicts\"}\n");
}

}  // namespace
}  // namespace murla
