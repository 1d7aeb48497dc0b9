#include "hub/subscription.h"

#include <algorithm>
#include <future>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "hub/kept_recent.h"
#include "support/test_daemon.h"
#include "support/wait_limit.h"

namespace murla::hub {
namespace {

using namespace std::chrono_literals;
using test::TestDaemon;
namespace step = test::step;

std::string subscribe_line() { return "{\"op\":\"subscribe\"}\n"; }

// A readable picture of a connection state: "Kind: text @since", "Connected pid N", "Connecting".
std::string shown(const ConnectionState& state) {
    struct {
        std::string operator()(const connection::NotRunning& s) {
            return "NotRunning: " + s.text + " @" + std::to_string(s.since);
        }
        std::string operator()(const connection::Untrusted& s) {
            return "Untrusted: " + s.text + " @" + std::to_string(s.since);
        }
        std::string operator()(const connection::Unreachable& s) {
            return "Unreachable: " + s.text + " @" + std::to_string(s.since);
        }
        std::string operator()(const connection::Connecting&) { return "Connecting"; }
        std::string operator()(const connection::Connected& s) {
            return "Connected pid " + std::to_string(s.status->pid);
        }
    } visitor;
    return std::visit(visitor, state);
}

// One root in a hub and a subscription loop whose sleeps and clock are recorded instead of real.
// Each sleep notes the wait and the root's record at that moment; the `stop_after`-th sleep clears
// the keep flag.
class Subscription : public ::testing::Test {
protected:
    void SetUp() override {
        hub.write([&](HubState& state) { state.roots.push_back(new_root_state({"/r", id, "s", 0})); });
        keep = find_root_snapshot(hub, id)->keep;
    }

    SubscriptionTiming timing() {
        SubscriptionTiming timing;
        timing.sleep = [this](std::chrono::seconds wait) {
            std::lock_guard held(mutex);
            waits.push_back(static_cast<int>(wait.count()));
            const auto root = find_root_snapshot(hub, id);
            states.push_back(root ? shown(root->connection) : "gone");
            connections.push_back(root ? root->connections : 0);
            if (on_sleep) on_sleep(waits.size());
            if (waits.size() >= stop_after) keep->clear();
        };
        timing.unix_now = [this] { return clock += 10; };
        timing.busy.sleep = [](std::chrono::milliseconds) {};
        return timing;
    }

    void run() { subscription_loop(hub, id, *keep, timing()); }

    // Runs the loop on a thread of its own.
    std::future<void> start() {
        return std::async(std::launch::async, [this] { run(); });
    }

    // Waits until the root's record satisfies `ready`.
    template <class F>
    bool wait_for_root(F ready) {
        auto held = hub.lock();
        const auto limit = std::chrono::steady_clock::now() + murla::testing::ready_limit;
        for (;;) {
            const RootState* root = find_root(hub.state(held), id);
            if (root && ready(*root)) return true;
            if (std::chrono::steady_clock::now() > limit) return false;
            hub_wait_for_change(hub, held, hub.state(held).generation, 100ms);
        }
    }

    RootState root() { return *find_root_snapshot(hub, id); }

    std::string id = test::unique_root_id("sub");
    Hub hub;
    KeepFlag keep;
    std::size_t stop_after = 1000;
    std::function<void(std::size_t)> on_sleep;
    std::int64_t clock = 1000;

    std::mutex mutex;
    std::vector<int> waits;
    std::vector<std::string> states;
    std::vector<std::uint64_t> connections;
};

TEST_F(Subscription, NoDaemonWaitsDoubleUpToTenAndKeepTheFirstSince) {
    stop_after = 7;
    run();
    EXPECT_EQ(waits, (std::vector<int>{1, 2, 4, 8, 10, 10, 10}));
    EXPECT_EQ(states, std::vector<std::string>(7, "NotRunning: no daemon answers @1010"));
    EXPECT_EQ(root().connections, 0u);
    EXPECT_EQ(snapshot_root_states(hub).generation, 1u + 7u);  // the record, then one bump per try
}

TEST_F(Subscription, OnlyAStreamEndAfterAStatusResetsTheWait) {
    const std::string garbage = "not json\n";
    TestDaemon daemon(id, {
                              {step::ReadLine{}, step::Close{}},
                              {step::ReadLine{}, step::Close{}},
                              {step::ReadLine{}, step::Send{test::status_line(1)}, step::Close{}},
                              {step::ReadLine{}, step::Send{test::status_line(2)}, step::Send{garbage}},
                              {step::ReadLine{}, step::Send{test::error_line("no such root")}},
                              {step::ReadLine{}, step::Send{test::status_line(3)}, step::Send{test::error_line("bye")}},
                              {step::ReadLine{}, step::Send{test::status_line(4)}, step::Close{}},
                          });
    stop_after = 7;
    run();
    EXPECT_EQ(waits, (std::vector<int>{1, 2, 1, 2, 4, 8, 1}));
    const std::string unreadable = "the daemon said something this tray cannot read: ";
    ASSERT_EQ(states.size(), 7u);
    EXPECT_EQ(states[0], "Unreachable: the daemon closed without saying anything @1010");
    EXPECT_EQ(states[1], "Unreachable: the daemon closed without saying anything @1010");  // since kept
    EXPECT_EQ(states[2], "NotRunning: the daemon stopped @1030");
    EXPECT_EQ(states[3].rfind("NotRunning: " + unreadable, 0), 0u) << states[3];
    EXPECT_TRUE(states[3].ends_with(" @1040")) << states[3];
    EXPECT_EQ(states[4], "Unreachable: no such root @1050");
    EXPECT_EQ(states[5], "Unreachable: bye @1060");
    EXPECT_EQ(states[6], "NotRunning: the daemon stopped @1070");
    EXPECT_EQ(connections, (std::vector<std::uint64_t>{0, 0, 1, 2, 2, 3, 4}));
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(daemon.received(i), subscribe_line()) << i;
}

TEST_F(Subscription, RepliesOfOtherKindsChangeNothing) {
    TestDaemon daemon(id, {{step::ReadLine{}, step::Send{test::done_line()},
                            step::Send{test::reply_line(R"({"reply":"badges_changed","all":true,"paths":[]})")},
                            step::Send{test::reply_line(R"({"reply":"conflicts","open":[]})")},
                            step::Send{test::status_line(5)}, step::Send{test::done_line()}, step::Close{}}});
    stop_after = 1;
    run();
    EXPECT_EQ(states, std::vector<std::string>{"NotRunning: the daemon stopped @1010"});
    EXPECT_EQ(connections, std::vector<std::uint64_t>{1});
    EXPECT_EQ(snapshot_root_states(hub).generation, 1u + 2u);  // one status and one outcome
}

TEST_F(Subscription, DaemonThatStartsLaterConnects) {
    std::unique_ptr<TestDaemon> daemon;
    on_sleep = [&](std::size_t sleeps) {
        if (sleeps == 1) {
            daemon = std::make_unique<TestDaemon>(
                id, std::vector<test::Script>{
                        {step::ReadLine{}, step::Send{test::status_line(8)}, step::WaitGate{"stop"}, step::Close{}}});
        }
    };
    stop_after = 2;
    std::future<void> loop = start();
    ASSERT_TRUE(wait_for_root([](const RootState& r) { return r.connections == 1; }));
    EXPECT_EQ(shown(root().connection), "Connected pid 8");
    daemon->open_gate("stop");
    ASSERT_EQ(loop.wait_for(murla::testing::ready_limit), std::future_status::ready);
    EXPECT_EQ(waits, (std::vector<int>{1, 1}));
    EXPECT_EQ(states, (std::vector<std::string>{"NotRunning: no daemon answers @1010",
                                                "NotRunning: the daemon stopped @1020"}));
}

TEST_F(Subscription, KeepClearedWhileConnectedEndsAtTheNextStatusStoringNothing) {
    TestDaemon daemon(id, {{step::ReadLine{}, step::Send{test::status_line(1)}, step::WaitGate{"next"},
                            step::Send{test::status_line(2)}, step::Silence{}}});
    std::future<void> loop = start();
    ASSERT_TRUE(wait_for_root([](const RootState& r) { return r.connections == 1; }));
    const std::uint64_t generation = snapshot_root_states(hub).generation;
    keep->clear();
    daemon.open_gate("next");
    ASSERT_EQ(loop.wait_for(murla::testing::ready_limit), std::future_status::ready);
    EXPECT_EQ(shown(root().connection), "Connected pid 1");
    EXPECT_EQ(snapshot_root_states(hub).generation, generation);
    EXPECT_TRUE(daemon.wait_for_tray_close(0));
    EXPECT_TRUE(waits.empty());
}

TEST_F(Subscription, KeepClearedWhileTheDaemonIsSilentEndsAtOnce) {
    TestDaemon daemon(id, {{step::ReadLine{}, step::Send{test::status_line(1)}, step::Silence{}}});
    std::future<void> loop = start();
    ASSERT_TRUE(wait_for_root([](const RootState& r) { return r.connections == 1; }));
    const std::uint64_t generation = snapshot_root_states(hub).generation;
    keep->clear();
    // The daemon never says another word: clearing the flag shut the connection down.
    ASSERT_EQ(loop.wait_for(murla::testing::ready_limit), std::future_status::ready);
    EXPECT_TRUE(daemon.wait_for_tray_close(0));
    EXPECT_EQ(daemon.received(0), "{\"op\":\"subscribe\"}\n");
    EXPECT_EQ(shown(root().connection), "Connected pid 1");  // no "the daemon stopped"
    EXPECT_EQ(snapshot_root_states(hub).generation, generation);
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(daemon.connections(), 1u);
}

// A daemon may report any number of recent changes; the hub keeps the newest `hub_recent_limit`
// (by time, in the daemon's order), counts the others, and holds no room for them.
TEST_F(Subscription, TheHubKeepsTheNewestRecentChangesAndCountsTheOthers) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> times;  // the daemon's list, by the time of each change
        std::size_t first_kept = 0;       // the hub keeps the changes from this position on
    };
    const auto newest_first = [](std::size_t count) {
        std::vector<std::int64_t> times(count);
        for (std::size_t i = 0; i < count; ++i) times[i] = 1'000'000 - static_cast<std::int64_t>(i);
        return times;
    };
    std::vector<std::int64_t> oldest_first = newest_first(2500);
    std::reverse(oldest_first.begin(), oldest_first.end());
    const std::size_t limit = hub_recent_limit;
    const std::vector<Case> cases = {
        {"none", {}},
        {"fifty", newest_first(50)},
        {"exactly as many as kept", newest_first(limit)},
        {"one more than kept", newest_first(limit + 1)},
        {"two and a half thousand, newest first", newest_first(2500)},
        {"two and a half thousand, oldest first", oldest_first, 2500 - limit},
    };
    test::Script script = {step::ReadLine{}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        script.push_back(step::Send{test::status_line(static_cast<std::uint32_t>(i + 1), cases[i].times)});
        script.push_back(step::WaitGate{std::to_string(i + 1)});
    }
    script.push_back(step::Silence{});
    TestDaemon daemon(id, {script});
    std::future<void> loop = start();
    struct ClearOnExit {  // the loop ends also when an assertion below ends the test early
        KeepOrder& keep;
        ~ClearOnExit() { keep.clear(); }
    } clear_on_exit{*keep};

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const auto pid = static_cast<std::uint32_t>(i + 1);
        ASSERT_TRUE(wait_for_root([&](const RootState& r) {
            const auto* connected = std::get_if<connection::Connected>(&r.connection);
            return connected && connected->status->pid == pid;
        }));
        const RootState stored = root();
        const auto& connected = std::get<connection::Connected>(stored.connection);
        const std::vector<daemon::Activity>& recent = connected.status->recent;
        const std::size_t kept = std::min(c.times.size(), limit);
        ASSERT_EQ(recent.size(), kept);
        EXPECT_LE(recent.capacity(), limit);
        for (std::size_t k = 0; k < kept; ++k) {
            const std::size_t at = c.first_kept + k;
            ASSERT_EQ(recent[k].path, "f" + std::to_string(at)) << k;
            ASSERT_EQ(recent[k].time, c.times[at]) << k;
        }
        EXPECT_EQ(connected.recent_dropped, c.times.size() - kept);
        daemon.open_gate(std::to_string(pid));
    }
    keep->clear();
    ASSERT_EQ(loop.wait_for(murla::testing::ready_limit), std::future_status::ready);
    EXPECT_EQ(root().connections, 1u);
}

TEST(KeepOrder, AConnectionIsShutDownByTheClearWhenHeldAndRefusedAfterIt) {
    const std::string id = test::unique_root_id("keep");
    TestDaemon daemon(id, {{step::Silence{}}});
    for (const bool clear_first : {false, true}) {
        KeepOrder keep;
        auto connected = daemon::connect_daemon(id);
        ASSERT_TRUE(std::holds_alternative<daemon::Connection>(connected));
        daemon::Connection pipe = std::move(std::get<daemon::Connection>(connected));
        if (clear_first) {
            keep.clear();
            EXPECT_FALSE(keep.hold(*pipe));
            continue;
        }
        ASSERT_TRUE(keep.hold(*pipe));
        // A read that waits on the silent daemon ends with the end of the stream once cleared.
        std::thread clearer([&] {
            ASSERT_TRUE(daemon.wait_for_connections(1));
            keep.clear();
        });
        char byte;
        const platform::IoResult read = pipe->read(&byte, 1);
        clearer.join();
        EXPECT_EQ(read.bytes, 0u);
        EXPECT_EQ(read.error, 0);
        EXPECT_FALSE(keep.kept());
        keep.release();
        EXPECT_TRUE(daemon.wait_for_tray_close(0));
    }
}

TEST(KeepOrder, AClearCutsAWaitShort) {
    KeepOrder keep;
    std::promise<void> waiting;
    std::future<void> waited = std::async(std::launch::async, [&] {
        waiting.set_value();
        keep.wait_unless_cleared(std::chrono::hours(1));
    });
    waiting.get_future().wait();
    keep.clear();  // before or during the wait: either way it ends
    EXPECT_EQ(waited.wait_for(murla::testing::ready_limit), std::future_status::ready);
    keep.wait_unless_cleared(std::chrono::hours(1));  // cleared already: no wait at all
}

TEST_F(Subscription, KeepClearedWhileSleepingEndsWithoutConnectingAgain) {
    TestDaemon daemon(id, {{step::ReadLine{}, step::Close{}}});
    stop_after = 1;
    run();
    EXPECT_EQ(waits, std::vector<int>{1});
    EXPECT_EQ(daemon.connections(), 1u);
}

TEST_F(Subscription, KeepClearedBeforeTheFirstTryDoesNothing) {
    keep->clear();
    run();
    EXPECT_EQ(shown(root().connection), "Connecting");
    EXPECT_EQ(snapshot_root_states(hub).generation, 1u);
}

TEST_F(Subscription, RootGoneFromTheHubStillBumpsEveryTry) {
    hub.write([](HubState& state) { state.roots.clear(); });
    stop_after = 2;
    run();
    EXPECT_EQ(states, (std::vector<std::string>{"gone", "gone"}));
    EXPECT_EQ(snapshot_root_states(hub).generation, 2u + 2u);
}

TEST_F(Subscription, AnotherUsersDaemonIsUntrustedEveryTryWithTheFirstSince) {
    std::string why;
    const auto foreign = test::ForeignDaemon::start(id, why);
    ASSERT_TRUE(foreign) << why;  // CI runs as root, so another user can serve a pipe
    stop_after = 3;
    run();
    const std::string text = "Untrusted: a program of another user (process " + std::to_string(foreign->pid()) +
                             ") answers at the daemon's address @1010";
    EXPECT_EQ(states, std::vector<std::string>(3, text));
    EXPECT_EQ(waits, (std::vector<int>{1, 2, 4}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(foreign->next_report(), std::optional<std::uint64_t>(0)) << i;
}

TEST_F(Subscription, ThreadBodyHoldsItsOwnReferences) {
    auto shared = std::make_shared<Hub>();
    shared->write([&](HubState& state) { state.roots.push_back(new_root_state({"/r", id, "s", 0})); });
    KeepFlag flag = find_root_snapshot(*shared, id)->keep;
    flag->clear();
    std::thread(subscription_thread_body, shared, id, flag).join();
    EXPECT_EQ(shared.use_count(), 1);
}

}  // namespace
}  // namespace murla::hub
