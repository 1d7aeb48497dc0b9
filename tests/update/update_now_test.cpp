/*
 * Tests the update-now path. connected_root_ids keeps only connected roots, in list order.
 * update_now_blocking sends one update_now line to each connected root's daemon in turn and stops
 * at the first that accepts, or else reports the last failure. Each TestDaemon answers its
 * connections with scripted lines, and the tests count those connections and check the bytes
 * received. Before each call, set_roots replaces the roots held by a hub::Hub. update_asked keeps
 * the time of the last accepted request, and update_round_under_way makes a call that overlaps a
 * running round fail at once.
 */
#include "update/update_now.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "daemon/request_limit.h"
#include "support/test_daemon.h"
#include "update/update_view.h"

namespace murla::update {
namespace {

namespace step = murla::test::step;
using murla::test::TestDaemon;
using murla::test::unique_root_id;

// The exact bytes each asked daemon must receive: one JSON request ended by a newline.
constexpr std::string_view update_now_line = "{\"op\":\"update_now\"}\n";

// Path and id both derive from id, and the remaining entry fields are fixed because these tests
// only read the id and the connection.
hub::RootState root(const std::string& id, hub::ConnectionState connection) {
    hub::RootState state = hub::new_root_state(registry::RootEntry{"/r/" + id, id, "https://s", 0});
    state.connection = std::move(connection);
    return state;
}
hub::RootState connected(const std::string& id) { return root(id, hub::connection::Connected{}); }

// Swaps the whole root list inside the hub's write callback, so the next update_now_blocking call
// sees only these roots.
void set_roots(hub::Hub& hub, std::vector<hub::RootState> roots) {
    hub.write([&](hub::HubState& state) { state.roots = std::move(roots); });
}

TEST(ConnectedRootIds, OnlyConnectedRootsInTheirOrder) {
    const std::vector<hub::RootState> roots = {
        connected("b"), root("x", hub::connection::NotRunning{"no", 1}), root("y", hub::connection::Connecting{}),
        root("z", hub::connection::Untrusted{"other user", 1}), root("w", hub::connection::Unreachable{"gone", 1}),
        connected("a"),
    };
    // The four roots in other states are dropped, and "b" stays ahead of "a" because the result
    // follows the input order rather than sorting ids.
    EXPECT_EQ(connected_root_ids(roots), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(connected_root_ids({}).empty());
}

TEST(UpdateNow, WithoutAConnectedRootNothingIsAsked) {
    const std::string id = unique_root_id("update-none");
    // This daemon would accept, so zero connections at the end proves that roots sharing its id
    // but not connected were never asked.
    TestDaemon daemon(id, {{step::ReadLine{}, step::Send{murla::test::done_line()}}});
    hub::Hub hub;
    // An empty list and a list holding only non-connected roots must both give the same refusal.
    for (std::vector<hub::RootState> roots : {std::vector<hub::RootState>{},
                                              std::vector<hub::RootState>{root(id, hub::connection::NotRunning{"no", 1}),
                                                                          root(id, hub::connection::Connecting{})}}) {
        set_roots(hub, std::move(roots));
        const Result<void> asked = update_now_blocking(hub);
        ASSERT_FALSE(asked.ok());
        EXPECT_EQ(asked.error(), "no daemon is running here to update from: `murla update now` does it");
    }
    EXPECT_EQ(daemon.connections(), 0u);
}

TEST(UpdateNow, TheFirstDaemonThatAcceptsEndsTheRound) {
    const std::string refusing = unique_root_id("update-refuses");
    const std::string accepting = unique_root_id("update-accepts");
    // The third daemon would accept too, so its zero connections show that the round stops at the
    // second.
    const std::string never_asked = unique_root_id("update-spare");
    TestDaemon first(refusing, {{step::ReadLine{}, step::Send{murla::test::error_line("already updating")}}});
    TestDaemon second(accepting, {{step::ReadLine{}, step::Send{murla::test::done_line()}}});
    TestDaemon third(never_asked, {{step::ReadLine{}, step::Send{murla::test::done_line()}}});
    hub::Hub hub;
    set_roots(hub, {connected(refusing), connected(accepting), connected(never_asked)});

    // Reading the clock on both sides of the call lets the test require that the noted request
    // time falls inside it.
    const std::int64_t before = hub::unix_now();
    const Result<void> asked = update_now_blocking(hub);
    const std::int64_t after = hub::unix_now();
    ASSERT_TRUE(asked.ok()) << asked.error();
    ASSERT_TRUE(first.wait_for_script_end(0));
    ASSERT_TRUE(second.wait_for_script_end(0));
    EXPECT_EQ(first.connections(), 1u);
    EXPECT_EQ(first.received(0), update_now_line);
    EXPECT_EQ(second.connections(), 1u);
    EXPECT_EQ(second.received(0), update_now_line);
    EXPECT_EQ(third.connections(), 0u);
    // Only an accepted request sets this time; the all-fail test checks that failed rounds leave
    // it unchanged.
    const std::optional<std::int64_t> noted = update_asked();
    ASSERT_TRUE(noted.has_value());
    EXPECT_GE(*noted, before);
    EXPECT_LE(*noted, after);
}

TEST(UpdateNow, WhenAllFailTheLastFailureIsTold) {
    const std::string refusing = unique_root_id("update-refuses");
    const std::string odd = unique_root_id("update-odd");
    const std::string absent = unique_root_id("update-absent");
    TestDaemon first(refusing, {{step::ReadLine{}, step::Send{murla::test::error_line("not now")}}});
    // A status line is neither done nor an error, so it counts as a refusal that carries the
    // answer's text.
    TestDaemon second(odd, {{step::ReadLine{}, step::Send{murla::test::status_line()}}});
    const std::optional<std::int64_t> noted_before = update_asked();
    hub::Hub hub;

    struct Case {
        std::vector<std::string> ids;
        std::string error;
    };
    // The expected message for a root with no daemon comes from ask_simple itself, so the test
    // does not fix that wording.
    const std::string no_daemon = daemon::ask_simple(absent, daemon::request::UpdateNow{}).error();
    // Ids are listed in asking order and only the last failure is told: in {odd, refusing}, the
    // error is refusing's "not now", not odd's Status answer.
    const std::vector<Case> cases = {
        {{odd, refusing}, "no daemon took it: not now"},
        {{refusing, absent}, "no daemon took it: " + no_daemon},
        {{refusing, odd}, "no daemon took it: the daemon answered Status("},
    };
    for (const Case& c : cases) {
        std::vector<hub::RootState> roots;
        for (const std::string& id : c.ids) roots.push_back(connected(id));
        set_roots(hub, std::move(roots));
        const Result<void> asked = update_now_blocking(hub);
        ASSERT_FALSE(asked.ok());
        // The Status answer is printed with its contents, so only the prefix is fixed, and the
        // message must be longer than that prefix.
        if (c.error.ends_with("answered Status(")) {
            EXPECT_TRUE(asked.error().starts_with(c.error)) << asked.error();
            EXPECT_NE(asked.error(), c.error);
        } else {
            EXPECT_EQ(asked.error(), c.error);
        }
    }
    // The refusing daemon appears in all three cases and the odd one in two, so these counts show
    // every listed root was asked in each round.
    EXPECT_EQ(first.connections(), 3u);
    EXPECT_EQ(second.connections(), 2u);
    EXPECT_EQ(update_asked(), noted_before);
}

// A call made while a round is under way, from any window, asks no daemon and says why; once the
// round is over, whatever its outcome, the next call asks again.
TEST(UpdateNow, OneRoundAtATime) {
    const std::string slow_id = unique_root_id("update-slow");
    const std::string busy_id = unique_root_id("update-busy");
    // The first connection holds at the "answer" gate to keep the round open, then refuses; the
    // second script accepts and serves the later round.
    TestDaemon slow(slow_id, {{step::ReadLine{}, step::WaitGate{"answer"}, step::Send{murla::test::error_line("not now")}},
                              {step::ReadLine{}, step::Send{murla::test::done_line()}}});
    TestDaemon busy(busy_id, {{step::ReadLine{}, step::Send{murla::test::error_line("the updater is busy")}}});
    hub::Hub hub;
    set_roots(hub, {connected(slow_id), connected(busy_id)});
    EXPECT_FALSE(update_round_under_way());

    std::optional<Result<void>> first;
    std::jthread asking([&] { first.emplace(update_now_blocking(hub)); });
    // Waiting for the slow daemon's first connection makes sure the background round is under way
    // before the checks run.
    ASSERT_TRUE(slow.wait_for_connections(1));
    EXPECT_TRUE(update_round_under_way());
    // This call overlaps the round, so it returns update_round_refusal without connecting
    // anywhere; the counts below confirm this.
    const Result<void> second = update_now_blocking(hub);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), update_round_refusal);
    slow.open_gate("answer");
    asking.join();
    ASSERT_TRUE(first.has_value());
    ASSERT_FALSE(first->ok());
    // After the slow daemon refuses, the round goes on to the busy one, whose refusal is last and
    // so is reported.
    EXPECT_EQ(first->error(), "no daemon took it: the updater is busy");
    EXPECT_FALSE(update_round_under_way());
    EXPECT_EQ(slow.connections(), 1u);
    EXPECT_EQ(busy.connections(), 1u);

    // A fresh round asks the slow daemon first again, and its second script accepts, so the busy
    // daemon gets no second connection.
    EXPECT_TRUE(update_now_blocking(hub).ok());
    EXPECT_FALSE(update_round_under_way());
    EXPECT_EQ(slow.connections(), 2u);
    EXPECT_EQ(busy.connections(), 1u);
}

}  // namespace
}  // namespace murla::update
