#include "hub/hub.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace murla::hub {
namespace {

using namespace std::chrono_literals;

registry::RootEntry entry(std::string root_id) { return {"/home/u/" + root_id, std::move(root_id), "https://s", 7}; }

void add_roots(Hub& hub, std::initializer_list<const char*> ids) {
    hub.write([&](HubState& state) {
        for (const char* id : ids) state.roots.push_back(new_root_state(entry(id)));
    });
}

std::uint64_t generation(Hub& hub) { return snapshot_root_states(hub).generation; }

TEST(Hub, StartsEmpty) {
    Hub hub;
    const HubSnapshot state = snapshot_root_states(hub);
    EXPECT_TRUE(state.roots.empty());
    EXPECT_EQ(state.tab, (TabRequest{0, ""}));
    EXPECT_EQ(state.notice, (Notice{0, ""}));
    EXPECT_FALSE(state.registry_path);
    EXPECT_FALSE(state.registry_error);
    EXPECT_EQ(state.generation, 0u);
    EXPECT_FALSE(find_root_snapshot(hub, "a"));
}

TEST(Hub, NewRootRecord) {
    const RootState root = new_root_state(entry("r"));
    EXPECT_EQ(root.entry, entry("r"));
    EXPECT_EQ(root.connection, ConnectionState(connection::Connecting{}));
    EXPECT_FALSE(root.conflicts);
    EXPECT_FALSE(root.deleted);
    EXPECT_EQ(root.conflicts_fetch, ListFetch{});
    EXPECT_EQ(root.deleted_fetch, ListFetch{});
    EXPECT_EQ(root.connections, 0u);
    ASSERT_TRUE(root.keep);
    EXPECT_TRUE(root.keep->kept());
    EXPECT_NE(root.keep, new_root_state(entry("r")).keep);
}

TEST(Hub, NoticesAndTabRequestsCountEveryCall) {
    Hub hub;
    hub_post_notice(hub, "first");
    hub_post_notice(hub, "second");
    hub_request_tab(hub, "conflicts");
    hub_request_tab(hub, "conflicts");
    const HubSnapshot state = snapshot_root_states(hub);
    EXPECT_EQ(state.notice, (Notice{2, "second"}));
    EXPECT_EQ(state.tab, (TabRequest{2, "conflicts"}));
    EXPECT_EQ(state.generation, 4u);
}

TEST(Hub, WritersForAnUnknownRootChangeNothingButStillBump) {
    Hub hub;
    add_roots(hub, {"a", "ab"});
    const HubSnapshot before = snapshot_root_states(hub);
    hub_clear_root_flag(hub, "b", ListKind::Conflicts);
    store_deleted_list(hub, "A", fail("x"));
    store_open_conflicts(hub, "a ", std::vector<daemon::OpenConflict>{});
    want_deleted_refresh(hub, "");
    const HubSnapshot after = snapshot_root_states(hub);
    EXPECT_EQ(after.generation, before.generation + 4);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_FALSE(after.roots[i].deleted);
        EXPECT_FALSE(after.roots[i].conflicts);
        EXPECT_EQ(after.roots[i].deleted_fetch, ListFetch{});
    }
    EXPECT_FALSE(find_root_snapshot(hub, "b"));
}

TEST(Hub, WritersFindTheirRootByExactId) {
    Hub hub;
    add_roots(hub, {"ab", "a"});
    hub.edit_quietly([](HubState& state) {
        for (RootState& root : state.roots) root.conflicts_fetch.in_flight = root.deleted_fetch.in_flight = true;
    });
    hub_clear_root_flag(hub, "a", ListKind::Deleted);
    want_deleted_refresh(hub, "a");
    const HubSnapshot state = snapshot_root_states(hub);
    EXPECT_TRUE(state.roots[0].deleted_fetch.in_flight);
    EXPECT_FALSE(state.roots[0].deleted_fetch.wanted);
    EXPECT_TRUE(state.roots[1].conflicts_fetch.in_flight);
    EXPECT_FALSE(state.roots[1].deleted_fetch.in_flight);
    EXPECT_TRUE(state.roots[1].deleted_fetch.wanted);
    hub_clear_root_flag(hub, "a", ListKind::Conflicts);
    EXPECT_FALSE(find_root_snapshot(hub, "a")->conflicts_fetch.in_flight);
    EXPECT_TRUE(find_root_snapshot(hub, "ab")->conflicts_fetch.in_flight);
}

TEST(Hub, StoredListsReplaceEachOtherWithTheTimeOfStoring) {
    Hub hub;
    add_roots(hub, {"r"});
    const daemon::DeletedItem item{"id", 1, 2, "dev", "p", daemon::ItemKind::File, 3, 4, false};
    const auto stored = [&] { return *find_root_snapshot(hub, "r")->deleted; };

    const std::int64_t before = unix_now();
    store_deleted_list(hub, "r", fail("no daemon answers"));
    EXPECT_EQ(stored().result.error(), "no daemon answers");
    EXPECT_GE(stored().at, static_cast<std::uint64_t>(before));
    EXPECT_LE(stored().at, static_cast<std::uint64_t>(unix_now()));

    store_deleted_list(hub, "r", std::vector<daemon::DeletedItem>{item});
    EXPECT_EQ(stored().result.value(), std::vector<daemon::DeletedItem>{item});
    store_deleted_list(hub, "r", fail("later"));
    EXPECT_EQ(stored().result.error(), "later");

    store_open_conflicts(hub, "r", std::vector<daemon::OpenConflict>{});
    EXPECT_TRUE(find_root_snapshot(hub, "r")->conflicts->result.value().empty());
    EXPECT_EQ(generation(hub), 5u);
}

TEST(Hub, SnapshotIsADeepCopySharingTheKeepFlag) {
    Hub hub;
    add_roots(hub, {"r"});
    HubSnapshot snapshot = snapshot_root_states(hub);
    hub.write([](HubState& state) { state.roots[0].entry.path = "/elsewhere"; });
    EXPECT_EQ(snapshot.roots[0].entry.path, "/home/u/r");
    hub.write([](HubState& state) { state.roots[0].keep->clear(); });
    EXPECT_FALSE(snapshot.roots[0].keep->kept());
}

TEST(Hub, SnapshotSeesAWholeUpdateOrNone) {
    Hub hub;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            hub.write([&](HubState& state) {
                state.notice = {state.notice.seq + 1, std::to_string(i)};
                state.tab = {state.tab.seq + 1, std::to_string(i)};
            });
        }
        done = true;
    });
    while (!done) {
        const HubSnapshot state = snapshot_root_states(hub);
        ASSERT_EQ(state.notice.seq, state.tab.seq);
        ASSERT_EQ(state.notice.text, state.tab.name);
        ASSERT_EQ(state.generation, state.notice.seq);
    }
    writer.join();
}

TEST(HubWait, ReturnsAtOnceWhenGenerationIsAlreadyPast) {
    Hub hub;
    hub_post_notice(hub, "x");
    auto held = hub.lock();
    EXPECT_FALSE(hub_wait_for_change(hub, held, 0, 10s));
    EXPECT_TRUE(held.owns_lock());
}

TEST(HubWait, TimesOutWhenNothingChanges) {
    Hub hub;
    hub.edit_quietly([](HubState& state) { state.roots.push_back(new_root_state(entry("quiet"))); });
    auto held = hub.lock();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(hub_wait_for_change(hub, held, 0, 30ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
    EXPECT_TRUE(held.owns_lock());
}

TEST(HubWait, AChangeWakesTheWaiterEvenWithoutALimit) {
    for (const std::chrono::nanoseconds limit : {std::chrono::nanoseconds(60s), std::chrono::nanoseconds::max()}) {
        Hub hub;
        auto held = hub.lock();
        std::thread writer([&] {
            std::this_thread::sleep_for(10ms);
            hub_post_notice(hub, "wake");
        });
        EXPECT_FALSE(hub_wait_for_change(hub, held, 0, limit));
        EXPECT_EQ(hub.state(held).generation, 1u);
        EXPECT_EQ(hub.state(held).notice.text, "wake");
        held.unlock();
        writer.join();
    }
}

TEST(ConnectionStates, FailuresGoBothWays) {
    using daemon::Failure;
    using daemon::FailureKind;
    for (const FailureKind kind : {FailureKind::NotRunning, FailureKind::Untrusted, FailureKind::Unreachable}) {
        const ConnectionState state = failure_state(Failure{kind, "why"}, 42);
        EXPECT_EQ(failure_of(state), (Failure{kind, "why"}));
        std::visit(
            [](const auto& value) {
                if constexpr (requires { value.since; }) {
                    EXPECT_EQ(value.since, 42);
                } else {
                    ADD_FAILURE() << "not a failure value";
                }
            },
            state);
    }
    EXPECT_FALSE(failure_of(connection::Connecting{}));
    EXPECT_FALSE(failure_of(connection::Connected{}));
}

}  // namespace
}  // namespace murla::hub
