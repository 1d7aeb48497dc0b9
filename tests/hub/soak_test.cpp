// A long run of the registry watcher, the subscriptions and the list refresher against 50 roots
// whose daemons start, stop and restart at random while roots come and go in "roots.json". Then
// every daemon stops and the registry settles: no thread and no socket may be left for a root that
// is gone, and the hub must hold exactly the registry's roots.
//
// Not part of the default test run (it takes minutes): run build/tests/hub/hub_soak_test by hand.
// MURLA_SOAK_SECONDS sets the length of the random phase (180 by default), MURLA_SOAK_SEED the seed.

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <stop_token>
#include <thread>

#include <gtest/gtest.h>

#include "hub/list_refresher.h"
#include "hub/registry_watcher.h"
#include "support/test_daemon.h"
#include "thread_support.h"

namespace murla::hub {
namespace {

using namespace std::chrono_literals;
using registry::RootEntry;
using test::TestDaemon;
using testing::eventually;
namespace step = test::step;

constexpr int root_count = 50;
constexpr auto time_scale = 30ms;  // one second of the tray's waits

unsigned long env_number(const char* name, unsigned long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoul(text, nullptr, 10) : fallback;
}

// Subscriptions on detached threads, as the tray starts them, counted per root while they run.
struct Tracker {
    std::mutex mutex;
    std::map<std::string, int> live;
    std::size_t started = 0;

    std::size_t started_count() {
        std::lock_guard held(mutex);
        return started;
    }
    std::map<std::string, int> running() {
        std::lock_guard held(mutex);
        return live;
    }
};

SubscriptionStarter detached_subscriptions(std::shared_ptr<Tracker> tracker) {
    return [tracker](std::shared_ptr<Hub> hub, std::string root_id, KeepFlag keep) {
        {
            std::lock_guard held(tracker->mutex);
            tracker->live[root_id] += 1;
            tracker->started += 1;
        }
        std::thread([tracker, hub, root_id, keep] {
            SubscriptionTiming timing;
            timing.sleep = [](std::chrono::seconds wait) { std::this_thread::sleep_for(wait.count() * time_scale); };
            timing.busy.wait = 5ms;
            subscription_loop(*hub, root_id, *keep, timing);
            std::lock_guard held(tracker->mutex);
            if (--tracker->live[root_id] == 0) tracker->live.erase(root_id);
        }).detach();
    };
}

// A daemon's conversations: statuses now and then, ending by a close or by silence.
std::vector<test::Script> random_scripts(std::mt19937& random, std::uint32_t pid) {
    std::vector<test::Script> scripts;
    const int count = std::uniform_int_distribution(1, 3)(random);
    for (int i = 0; i < count; ++i) {
        test::Script script{step::ReadLine{}, step::Send{test::status_line(pid)}};
        const int statuses = std::uniform_int_distribution(0, 6)(random);
        for (int s = 0; s < statuses; ++s) {
            const std::chrono::milliseconds pause(std::uniform_int_distribution(5, 300)(random));
            script.emplace_back(std::in_place_type<step::Delay>, pause);
            script.emplace_back(std::in_place_type<step::Send>, test::status_line(pid));
        }
        if (std::bernoulli_distribution(0.5)(random)) {
            script.push_back(step::Close{});
        } else {
            script.push_back(step::Silence{});
        }
        scripts.push_back(std::move(script));
    }
    return scripts;
}

class Soak : public ::testing::Test {
protected:
    Soak() {
        for (int i = 0; i < root_count; ++i) {
            const std::string id = test::unique_root_id("soak");
            entries.push_back({"/home/u/root" + std::to_string(i), id, "https://s", i});
        }
    }

    void write_registry() {
        std::vector<RootEntry> roots;
        for (int i : listed) roots.push_back(entries[static_cast<std::size_t>(i)]);
        dir.write_roots(roots);
    }

    void start_daemon(int i, std::vector<test::Script> scripts) {
        daemons[i] = std::make_unique<TestDaemon>(entries[static_cast<std::size_t>(i)].root_id, std::move(scripts));
    }

    // Whether the hub holds exactly the listed roots with their entries.
    bool hub_matches_registry() {
        const HubSnapshot state = snapshot_root_states(*hub);
        if (state.registry_error || state.roots.size() != listed.size()) return false;
        for (int i : listed) {
            const RootState* root = find_root(state, entries[static_cast<std::size_t>(i)].root_id);
            if (!root || root->entry != entries[static_cast<std::size_t>(i)] || !root->keep->kept()) return false;
        }
        return true;
    }

    std::map<std::string, int> one_subscription_per_listed_root() {
        std::map<std::string, int> expected;
        for (int i : listed) expected[entries[static_cast<std::size_t>(i)].root_id] = 1;
        return expected;
    }

    testing::UserDir dir;
    std::vector<RootEntry> entries;
    std::set<int> listed;
    std::map<int, std::unique_ptr<TestDaemon>> daemons;
    std::shared_ptr<Hub> hub = std::make_shared<Hub>();
    std::shared_ptr<Tracker> tracker = std::make_shared<Tracker>();
};

TEST_F(Soak, RootsAndDaemonsComeAndGoAndNothingIsLeftBehind) {
    const auto seconds = std::chrono::seconds(env_number("MURLA_SOAK_SECONDS", 180));
    const unsigned long seed = env_number("MURLA_SOAK_SEED", std::random_device{}());
    std::cout << "soak: " << seconds.count() << " s, seed " << seed << std::endl;
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));

    std::thread([] {}).join();  // a sanitizer's own helper thread, if any, starts with the first thread
    const std::size_t threads_at_start = testing::thread_count();
    const std::size_t sockets_at_start = testing::socket_count();

    RegistryWatcherOptions watching;
    watching.period = 3 * time_scale;
    watching.environment = dir.environment();
    watching.start_subscription = detached_subscriptions(tracker);
    ListRefresherOptions refreshing;
    refreshing.period = 2 * time_scale;
    refreshing.request.second = 10ms;
    refreshing.request.busy.wait = 5ms;
    dir.write_roots({});
    std::jthread watcher([&](std::stop_token stop) { registry_watcher(hub, watching, stop); });
    std::jthread refresher([&](std::stop_token stop) { list_refresher(hub, refreshing, stop); });

    // The random phase.
    std::size_t daemon_starts = 0, daemon_stops = 0, registry_writes = 0, broken_writes = 0, checks = 0;
    std::uint32_t pid = 100;
    const auto end = std::chrono::steady_clock::now() + seconds;
    auto next_check = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < end) {
        const int i = std::uniform_int_distribution(0, root_count - 1)(random);
        const int action = std::uniform_int_distribution(0, 99)(random);
        if (action < 30) {  // a daemon starts or stops
            if (daemons.count(i)) {
                daemons.erase(i);
                ++daemon_stops;
            } else {
                start_daemon(i, random_scripts(random, ++pid));
                ++daemon_starts;
            }
        } else if (action < 45) {  // a daemon restarts
            daemon_stops += daemons.erase(i);
            start_daemon(i, random_scripts(random, ++pid));
            ++daemon_starts;
        } else if (action < 94) {  // a root joins or leaves the registry
            if (!listed.erase(i)) listed.insert(i);
            write_registry();
            ++registry_writes;
        } else if (action < 99) {  // a root's entry changes
            entries[static_cast<std::size_t>(i)].path += "/x";
            entries[static_cast<std::size_t>(i)].added += 1;
            write_registry();
            ++registry_writes;
        } else {  // a registry that does not read, for a moment
            dir.write_raw("{\"roots\":[");
            std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(0, 200)(random)));
            write_registry();
            ++broken_writes;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(1, 40)(random)));

        if (std::chrono::steady_clock::now() > next_check) {
            next_check += 1s;
            ++checks;
            const HubSnapshot state = snapshot_root_states(*hub);
            std::set<std::string> ids;
            for (const RootState& root : state.roots) ASSERT_TRUE(ids.insert(root.entry.root_id).second);
        }
    }
    std::cout << "soak: " << daemon_starts << " daemon starts, " << daemon_stops << " stops, " << registry_writes
              << " registry writes, " << broken_writes << " broken ones, " << tracker->started_count()
              << " subscriptions started, " << listed.size() << " roots listed at the end, " << checks
              << " checks" << std::endl;

    // Every daemon stops; a last change to the registry settles. Each root that stays keeps one
    // subscription (trying again now and then); nothing else of the removed roots may remain.
    daemons.clear();
    for (int i = 0; i < root_count; i += 3) {
        if (!listed.erase(i)) listed.insert(i);
    }
    write_registry();
    const std::size_t kept = listed.size();
    EXPECT_TRUE(eventually([&] { return hub_matches_registry(); }));
    EXPECT_TRUE(eventually([&] { return tracker->running() == one_subscription_per_listed_root(); }))
        << tracker->running().size() << " roots with subscriptions, " << kept << " listed";
    // The test's own thread, the watcher, the refresher and one subscription per listed root.
    EXPECT_TRUE(eventually([&] { return testing::thread_count() == threads_at_start + 2 + kept; }))
        << testing::thread_count() << " threads, expected " << threads_at_start + 2 + kept;
    EXPECT_TRUE(eventually([&] { return testing::socket_count() == sockets_at_start; }))
        << testing::socket_count() << " sockets, expected " << sockets_at_start;

    // The listed roots' daemons come back: each holds its listener and one accepted subscription,
    // the tray one connection per root, and nothing else.
    for (int i : listed) start_daemon(i, {{step::ReadLine{}, step::Send{test::status_line(7)}, step::Silence{}}});
    EXPECT_TRUE(eventually(
        [&] {
            const HubSnapshot state = snapshot_root_states(*hub);
            return std::all_of(state.roots.begin(), state.roots.end(), [](const RootState& root) {
                return std::holds_alternative<connection::Connected>(root.connection) &&
                       !root.conflicts_fetch.in_flight && !root.deleted_fetch.in_flight;
            });
        }));
    EXPECT_TRUE(eventually([&] { return testing::socket_count() == sockets_at_start + 3 * kept; }))
        << testing::socket_count() << " sockets, expected " << sockets_at_start + 3 * kept;
    EXPECT_TRUE(hub_matches_registry());
    EXPECT_EQ(tracker->running(), one_subscription_per_listed_root());

    // The end: the registry empties while every daemon stays silent. Each subscription ends all the
    // same, and its thread and connection go; only the daemons' listeners stay.
    listed.clear();
    write_registry();
    EXPECT_TRUE(eventually([&] { return snapshot_root_states(*hub).roots.empty(); }));
    EXPECT_TRUE(eventually([&] { return tracker->running().empty(); }))
        << tracker->running().size() << " roots with subscriptions left";
    // The test's own thread, the watcher, the refresher and the daemons' own threads.
    const auto daemon_threads = [&] {
        std::size_t count = 0;
        for (const auto& [i, daemon] : daemons) count += daemon->threads();
        return count;
    };
    EXPECT_TRUE(eventually([&] { return testing::thread_count() == threads_at_start + 2 + daemon_threads(); }))
        << testing::thread_count() << " threads, expected " << threads_at_start + 2 + daemon_threads();
    EXPECT_TRUE(eventually([&] { return testing::socket_count() == sockets_at_start + kept; }))
        << testing::socket_count() << " sockets, expected " << sockets_at_start + kept;
    for (const auto& [i, daemon] : daemons) EXPECT_TRUE(daemon->wait_for_tray_close(0)) << i;
    daemons.clear();
    watcher.request_stop();
    refresher.request_stop();
    watcher.join();
    refresher.join();
    EXPECT_TRUE(eventually([&] { return testing::thread_count() == threads_at_start; }))
        << testing::thread_count() << " threads at the end, " << threads_at_start << " at the start";
}

}  // namespace
}  // namespace murla::hub
