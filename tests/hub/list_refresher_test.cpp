/*
 * Tests the list refresher, whose pass finds the due list fetches, marks each one started in the
 * hub and hands it to a worker starter. It returns the fetches it started. The Refresher fixture
 * fixes the clock and only records the workers, so a fetch stays in flight until a test clears it;
 * the checks show that passes never bump the hub's generation. The ListWorkers tests run real
 * workers on threads against test daemons and check that results reach the hub and that failures
 * store their reason. They also check that a worker whose root was removed stores nothing.
 */
#include "hub/list_refresher.h"

#include <stop_token>
#include <thread>

#include <gtest/gtest.h>

#include "support/test_daemon.h"
#include "thread_support.h"

namespace murla::hub {
namespace {

using namespace std::chrono_literals;
using test::TestDaemon;
using testing::eventually;
namespace step = test::step;

// A connected root with an empty status whose fetches have never run, so both its lists are due at
// once. `connections` becomes the connection each started fetch records.
void add_connected_root(Hub& hub, const std::string& id, std::uint64_t connections = 1) {
    hub.write([&](HubState& state) {
        RootState root = new_root_state({"/r/" + id, id, "https://s", 0});
        root.connection = connection::Connected{daemon::DaemonStatus{}};
        root.connections = connections;
        state.roots.push_back(std::move(root));
    });
}

// Passes of the refresher at a fixed time whose workers are only recorded.
class Refresher : public ::testing::Test {
protected:
    // The refresher reads the clock through the fixture's `now`, so a test moves time by assigning
    // to it.
    Refresher() {
        options.unix_now = [this] { return now; };
        // Workers are only recorded, and nothing ends them. A fetch marked in flight stays so
        // until a test clears its flag.
        options.start_worker = [this](std::shared_ptr<Hub>, std::string id, ListKind list) {
            workers.push_back({std::move(id), list});
        };
    }
    // Returns the fetches the pass started, in the hub's root order with conflicts first.
    std::vector<ListFetchOrder> pass() { return list_refresher_pass(hub, options); }
    HubSnapshot state() { return snapshot_root_states(*hub); }

    std::shared_ptr<Hub> hub = std::make_shared<Hub>();
    ListRefresherOptions options;
    std::int64_t now = 5000;
    std::vector<ListFetchOrder> workers;
};

// Roots "a" and "c" are connected and "b" is still connecting. The first pass therefore starts
// both lists of "a" and of "c", and none of "b".
TEST_F(Refresher, APassMarksItsFetchesAndStartsOneWorkerEachWithoutWakingAnyone) {
    add_connected_root(*hub, "a");
    hub->write([](HubState& s) { s.roots.push_back(new_root_state({"/b", "b", "s", 0})); });  // connecting
    add_connected_root(*hub, "c", 4);
    // Taken before the pass, to show that marking fetches leaves the generation unchanged, so
    // nothing waiting on the hub is woken.
    const std::uint64_t generation = state().generation;

    const std::vector<ListFetchOrder> expected = {
        {"a", ListKind::Conflicts}, {"a", ListKind::Deleted}, {"c", ListKind::Conflicts}, {"c", ListKind::Deleted}};
    EXPECT_EQ(pass(), expected);
    EXPECT_EQ(workers, expected);
    const HubSnapshot after = state();
    EXPECT_EQ(after.generation, generation);
    // Root "a" has no recent changes, so no seen change is recorded. It saw its one connection and
    // was asked at the fixture's 5000.
    EXPECT_EQ(after.roots[0].conflicts_fetch, (ListFetch{std::nullopt, 1, 5000, true, false}));
    EXPECT_EQ(after.roots[0].deleted_fetch, (ListFetch{std::nullopt, 1, 5000, true, false}));
    // The connecting root keeps a default fetch record.
    EXPECT_EQ(after.roots[1].conflicts_fetch, ListFetch{});
    EXPECT_EQ(after.roots[2].deleted_fetch, (ListFetch{std::nullopt, 4, 5000, true, false}));

    // Under way: the next passes start nothing, also for a wanted list.
    want_deleted_refresh(*hub, "a");
    // A thousand seconds later both lists of "a" are still in flight, so neither age nor the
    // request starts anything.
    now += 1000;
    EXPECT_TRUE(pass().empty());
    // The worker's end lets the wanted list go.
    hub_clear_root_flag(*hub, "a", ListKind::Deleted);
    EXPECT_EQ(pass(), (std::vector<ListFetchOrder>{{"a", ListKind::Deleted}}));
    // Four workers from the first pass plus this one.
    EXPECT_EQ(workers.size(), 5u);
}

// A root that is not running with a pending new connection and a wanted deleted list: nothing is
// due, and the request is kept for later.
TEST_F(Refresher, APassWithNoConnectedRootQueuesNothingAndWakesNobody) {
    hub->write([](HubState& s) {
        s.roots.push_back(new_root_state({"/a", "a", "s", 0}));
        s.roots.back().connection = connection::NotRunning{"no daemon answers", 9};
        s.roots.back().connections = 3;
        s.roots.back().deleted_fetch.wanted = true;
    });
    const HubSnapshot before = state();
    // The lock is taken before the pass starts, so the pass runs while this thread sits inside
    // hub_wait_for_change. That is how the test sees whether the pass disturbs a waiter.
    auto held = hub->lock();
    std::thread refresher([&] { EXPECT_TRUE(pass().empty()); });
    // The hub loop's wait is not cut short by the pass.
    EXPECT_TRUE(hub_wait_for_change(*hub, held, before.generation, 100ms));
    held.unlock();
    refresher.join();
    EXPECT_TRUE(workers.empty());
    // The unconnected root's request and markers come through the pass unchanged.
    EXPECT_EQ(state().roots[0].deleted_fetch, before.roots[0].deleted_fetch);
    EXPECT_EQ(state().generation, before.generation);
}

// --- workers on threads, against test daemons -------------------------------------------------

constexpr const char* two_conflicts = R"({"reply":"conflicts","open":[)"
                                      R"({"seq":1,"time":2,"device_name":"d","copy":"/c","copy_display":"c"},)"
                                      R"({"seq":2,"time":3,"device_name":"e","copy_display":"docs/x"}]})";
// A deleted item given in array form.
constexpr const char* one_deleted = R"({"reply":"deleted","head":9,"items":[["i",1,2,"d","p","file",3,4,false]]})";

// A script for one connection: read the request line, then send one reply.
test::Script answer(const char* json) { return {step::ReadLine{}, step::Send{test::reply_line(json)}}; }

template <class F>
bool root_becomes(Hub& hub, const std::string& id, F ready) {
    // Polls the hub's snapshot and fails while the root is missing, so the predicate only ever
    // sees a present root.
    return eventually([&] {
        const auto root = find_root_snapshot(hub, id);
        return root && ready(*root);
    });
}

TEST(ListWorkers, EachListIsFetchedIntoTheHub) {
    const std::string id = test::unique_root_id("lists");
    TestDaemon daemon(id, {answer(two_conflicts), answer(one_deleted)});
    auto hub = std::make_shared<Hub>();
    add_connected_root(*hub, id);
    // The deleted fetch has now seen the current connection, so at first only the conflicts are
    // due.
    hub->write([&](HubState& s) { s.roots[0].deleted_fetch.seen_connection = 1; });  // only the conflicts are due

    ListRefresherOptions options;
    // A short period, so the refresher thread makes many passes within the test's waits.
    options.period = 10ms;
    std::jthread refresher([&](std::stop_token stop) { list_refresher(hub, options, stop); });

    // Waits for both the stored result and the cleared in-flight flag, because the worker stores
    // the list and ends the fetch as separate steps.
    ASSERT_TRUE(root_becomes(*hub, id, [](const RootState& r) { return r.conflicts && !r.conflicts_fetch.in_flight; }));
    RootState root = *find_root_snapshot(*hub, id);
    ASSERT_TRUE(root.conflicts->result.ok()) << root.conflicts->result.error();
    ASSERT_EQ(root.conflicts->result->size(), 2u);
    EXPECT_EQ(root.conflicts->result->at(1).copy_display, "docs/x");
    EXPECT_GT(root.conflicts->at, 0u);
    EXPECT_EQ(root.conflicts_fetch.seen_connection, 1u);
    // The deleted list was never due, so it has no answer at all.
    EXPECT_FALSE(root.deleted);
    // The first connection's request line.
    EXPECT_EQ(daemon.received(0), "{\"op\":\"conflicts\"}\n");

    // The request makes the deleted list due on the refresher's next pass.
    want_deleted_refresh(*hub, id);
    ASSERT_TRUE(root_becomes(*hub, id, [](const RootState& r) { return r.deleted && !r.deleted_fetch.in_flight; }));
    root = *find_root_snapshot(*hub, id);
    ASSERT_TRUE(root.deleted->result.ok()) << root.deleted->result.error();
    EXPECT_EQ(root.deleted->result->front().id, "i");
    // Finishing the fetch also drops the request, so the list is not fetched again.
    EXPECT_FALSE(root.deleted_fetch.wanted);
    EXPECT_EQ(daemon.received(1), "{\"op\":\"deleted\",\"days\":null}\n");

    // Nothing else is due: more passes ask nothing more.
    std::this_thread::sleep_for(50ms);
    // Fifty milliseconds are about five passes. Two connections, one per fetch, show that no
    // further fetch was started.
    EXPECT_EQ(daemon.connections(), 2u);
}

TEST(ListWorkers, AFailedFetchStoresItsReasonAndEndsTheFetch) {
    const std::string id = test::unique_root_id("nobody");  // no daemon listens
    auto hub = std::make_shared<Hub>();
    add_connected_root(*hub, id);
    ListRefresherOptions options;
    options.request.busy.wait = 1ms;
    // A new connected root has both lists due, so the single pass starts two workers.
    const std::vector<ListFetchOrder> started = list_refresher_pass(hub, options);
    EXPECT_EQ(started.size(), 2u);
    ASSERT_TRUE(root_becomes(*hub, id, [](const RootState& r) {
        return r.conflicts && r.deleted && !r.conflicts_fetch.in_flight && !r.deleted_fetch.in_flight;
    }));
    const RootState root = *find_root_snapshot(*hub, id);
    // Each failed fetch stores the failure's text as its result.
    EXPECT_EQ(root.conflicts->result.error(), "no daemon answers");
    EXPECT_EQ(root.deleted->result.error(), "no daemon answers");
}

TEST(ListWorkers, AWorkerWhoseRootLeftStoresAndClearsNothing) {
    const std::string id = test::unique_root_id("gone");
    TestDaemon daemon(id, {{step::ReadLine{}, step::WaitGate{"answer"}, step::Send{test::reply_line(two_conflicts)}}});
    auto hub = std::make_shared<Hub>();
    add_connected_root(*hub, id);
    std::thread worker([&] { list_worker_body(hub, id, ListKind::Conflicts); });
    // Waits until the worker is connected, so the root is removed while its request is still open.
    ASSERT_TRUE(daemon.wait_for_connections(1));
    hub->write([](HubState& s) { s.roots.clear(); });
    // The generation after the removal, the base for what the ending worker adds.
    const std::uint64_t generation = snapshot_root_states(*hub).generation;
    daemon.open_gate("answer");
    worker.join();
    const HubSnapshot after = snapshot_root_states(*hub);
    EXPECT_TRUE(after.roots.empty());
    EXPECT_EQ(after.generation, generation + 2);  // the store and the flag still bump
}

}  // namespace
}  // namespace murla::hub
