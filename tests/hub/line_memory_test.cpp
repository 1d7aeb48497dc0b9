// What a burst of large reply lines leaves resident once the daemons are quiet: the lines, their
// parses and the records they replaced go back to the system, also from the arenas of the threads
// that read them. A program of its own, so that no other test's heap is measured.

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "hub/hub.h"
#include "hub/list_refresher.h"
#include "hub/subscription.h"
#include "platform/heap.h"
#include "support/resident_bytes.h"
#include "support/test_daemon.h"

namespace murla::hub {
namespace {

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

using namespace std::chrono_literals;
namespace step = test::step;

constexpr long MiB = 1 << 20;
constexpr std::size_t roots = 3;

// A status of about 15 MiB: one recent change named by a path of 15 million characters, and one
// named by a real one.
std::string large_status(std::uint32_t pid) {
    return test::reply_line(
        R"({"reply":"status","pid":)" + std::to_string(pid) +
        R"(,"state":"synced","last_sync":1,"last_synced":0,"head":2,"syncs":3,"watched":4,"unwatched":0,)"
        R"("watch_limit_reached":false,"skips":[],"recent":[{"time":1,"direction":"down","change":"added","path":"/)" +
        std::string(15'000'000, 'p') + R"("},{"time":2,"direction":"down","change":"added","path":"/kept"}]})");
}

bool all_at(const HubState& state, std::uint32_t pid) {
    for (const RootState& root : state.roots) {
        const auto* connected = std::get_if<connection::Connected>(&root.connection);
        if (!connected || connected->status->pid != pid) return false;
    }
    return true;
}

void wait_all_at(Hub& hub, std::uint32_t pid) {
    auto held = hub.lock();
    const auto limit = std::chrono::steady_clock::now() + 120s;
    while (!all_at(hub.state(held), pid) && std::chrono::steady_clock::now() < limit) {
        hub_wait_for_change(hub, held, hub.state(held).generation, 200ms);
    }
    ASSERT_TRUE(all_at(hub.state(held), pid)) << "every root has the status of pid " << pid;
}

// Subscriptions to three daemons that each send two large statuses, and after a pause a small one.
// While the large ones are stored the hub holds none of their over-long paths; once the small ones
// are in, the memory the large lines took is back with the system.
TEST(LineMemory, ABurstOfLargeStatusesLeavesNothingResident) {
    platform::keep_freed_memory_for_reuse();
    Hub hub;
    std::vector<std::unique_ptr<test::TestDaemon>> daemons;
    for (std::size_t i = 0; i < roots; ++i) {
        daemons.push_back(std::make_unique<test::TestDaemon>(
            test::unique_root_id("memory"),
            std::vector<test::Script>{{step::ReadLine{}, step::Send{large_status(5)}, step::Send{large_status(6)},
                                       step::WaitGate{"quiet"}, step::Send{test::status_line(99)}, step::Silence{}}}));
        hub.write([&](HubState& state) { state.roots.push_back(new_root_state({"/r", daemons[i]->root_id(), "s", 0})); });
    }
    platform::give_back_after(platform::large_handling_bytes);  // what setting up left free
    const long before = test::resident_bytes();

    std::vector<std::future<void>> loops;
    std::vector<KeepFlag> keeps;
    for (const auto& daemon : daemons) {
        keeps.push_back(find_root_snapshot(hub, daemon->root_id())->keep);
        loops.push_back(std::async(std::launch::async, [&hub, id = daemon->root_id(), keep = keeps.back()] {
            subscription_loop(hub, id, *keep);
        }));
    }
    wait_all_at(hub, 6);
    platform::give_back_after(platform::large_handling_bytes);  // what is left resident is held
    const long burst = test::resident_bytes();
    for (const auto& daemon : daemons) daemon->open_gate("quiet");
    wait_all_at(hub, 99);
    for (const KeepFlag& keep : keeps) keep->clear();
    for (auto& loop : loops) ASSERT_EQ(loop.wait_for(testing::ready_limit), std::future_status::ready);
    const long after = test::resident_bytes();

    RecordProperty("resident_mib_before_burst_after", fmt::format("{} {} {}", before / MiB, burst / MiB, after / MiB));
    // Keeping the three over-long paths alone would take 45 MB.
    EXPECT_LT(burst - before, 16 * MiB) << "resident before " << before / MiB << " MiB, at the burst's end "
                                        << burst / MiB << " MiB";
    EXPECT_LT(after - before, 8 * MiB) << "resident before " << before / MiB << " MiB, after " << after / MiB << " MiB";
}

// Fetches of a large list by the list worker, on request threads of their own: the lines, their
// parses and the lists the fetches replaced go back to the system.
TEST(LineMemory, LargeListFetchesLeaveNothingResident) {
    platform::keep_freed_memory_for_reuse();
    Hub hub;
    std::string items;
    for (std::size_t i = 0; i < 90'000; ++i) {
        if (i) items += ',';
        items += R"({"id":"i)" + std::to_string(i) + R"(","seq":1,"time":2,"device_name":"pc","path":"/a/folder/of/some/depth/file-)" +
                 std::to_string(i) + R"(.txt","kind":"file","bytes":3,"files":1,"folder_gone":false})";
    }
    const std::string line = test::reply_line(R"({"reply":"deleted","head":1,"items":[)" + items + "]}");
    items = std::string();
    test::TestDaemon daemon(test::unique_root_id("memory"), {{step::ReadLine{}, step::Send{line}}});
    hub.write([&](HubState& state) { state.roots.push_back(new_root_state({"/r", daemon.root_id(), "s", 0})); });
    auto shared = std::shared_ptr<Hub>(&hub, [](Hub*) {});
    // One fetch first, so that one list is held in both measurements.
    list_worker_body(shared, daemon.root_id(), ListKind::Deleted, {});
    platform::give_back_after(platform::large_handling_bytes);  // what setting up left free
    const long before = test::resident_bytes();
    for (int i = 0; i < 4; ++i) list_worker_body(shared, daemon.root_id(), ListKind::Deleted, {});
    const long after = test::resident_bytes();
    ASSERT_EQ(find_root_snapshot(hub, daemon.root_id())->deleted->result->size(), 90'000u);
    RecordProperty("resident_mib_before_after", fmt::format("{} {}", before / MiB, after / MiB));
    EXPECT_LT(after - before, 8 * MiB) << "resident before " << before / MiB << " MiB, after " << after / MiB << " MiB";
}

#endif

}  // namespace
}  // namespace murla::hub
