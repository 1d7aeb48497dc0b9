// What an idle tray does between two changes, pass by pass: the hub loop's pass (program file
// check, snapshot, model, compare), the registry watcher's pass (read "roots.json", compare) and
// the list refresher's pass (decide), over 20 connected roots whose daemons have nothing to say.
// Each runs every 2 or 3 s for the life of the process, so these are the tray's idle cost.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "hub/hub.h"
#include "hub/list_refresher.h"
#include "hub/registry_watcher.h"
#include "platform/dark_theme.h"
#include "desktop/main_thread.h"
#include "tray/hub_loop.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace murla;

constexpr int root_count = 20;

// A user data directory with a registry of `root_count` roots, each with its id file.
fs::path user_dir() {
    static const fs::path dir = [] {
        const fs::path data = murla::bench::scratch_folder() / "data";
        fs::create_directories(data);
        std::string entries;
        for (int i = 0; i < root_count; ++i) {
            const fs::path root = murla::bench::scratch_folder() / fmt::format("root-{}", i);
            fs::create_directories(root / ".murla");
            std::ofstream(root / ".murla" / "root-id") << fmt::format("root-{}", i);
            entries += fmt::format(R"({}{{"path":"{}","root_id":"root-{}","server":"https://sync.example.org","added":1}})",
                                   i == 0 ? "" : ",", root.string(), i);
        }
        std::ofstream(data / "roots.json") << fmt::format(R"({{"roots":[{}]}})", entries);
        ::setenv("MURLA_USER_DIR", data.c_str(), 1);
        return data;
    }();
    return dir;
}

// The hub as the registry watcher and the subscriptions leave it once every daemon answered.
std::shared_ptr<hub::Hub> idle_hub() {
    user_dir();
    platform::watch_dark_theme();  // as the tray does at start: the answer is kept
    auto hub = std::make_shared<hub::Hub>();
    hub::RegistryWatcherOptions watching;
    watching.start_subscription = [](auto&&...) {};
    hub::registry_watcher_pass(hub, watching);
    hub->write_if_changed([](hub::HubState& state) {
        for (hub::RootState& root : state.roots) {
            daemon::DaemonStatus status;
            status.pid = 4242;
            status.state = "idle";
            status.last_sync = status.last_synced = 1709647620;
            status.head = 981;
            status.syncs = 17;
            status.watched = 12;
            status.version = "1.4.2";
            root.connection = hub::connection::Connected{std::move(status)};
            root.connections = 1;
            root.conflicts = hub::FetchedList<daemon::OpenConflict>{1709647620, std::vector<daemon::OpenConflict>{}};
            root.deleted = hub::FetchedList<daemon::DeletedItem>{1709647620, std::vector<daemon::DeletedItem>{}};
        }
        return true;
    });
    hub::ListRefresherOptions refreshing;
    refreshing.start_worker = [](auto&&...) {};
    hub::list_refresher_pass(hub, refreshing);
    return hub;
}

// Between two passes of an idle tray, seconds go by and the rest of the desktop runs: the pass
// finds its code and data gone from the caches. The cold variants stream through a buffer larger
// than the caches before each pass (outside the timing) to come near that.
void evict_caches() {
    static std::vector<unsigned char> buffer(64 << 20, 1);
    unsigned sum = 0;
    for (std::size_t i = 0; i < buffer.size(); i += 64) sum += buffer[i]++;
    benchmark::DoNotOptimize(sum);
}

// The cold variants run a set number of passes: the library would run them until 0.5 s of timed
// passes add up, tens of thousands of untimed evictions that took minutes.
constexpr benchmark::IterationCount cold_passes = 500;

template <class Pass>
void run_passes(benchmark::State& state, Pass pass) {
    const bool cold = state.range(0) != 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            evict_caches();
            state.ResumeTiming();
        }
        pass();
    }
}

struct NoMainThread final : tray::MainThread {
    bool run_on_main_thread(std::function<void()>) override { return true; }
};

void BM_hub_loop_pass(benchmark::State& state) {
    const auto hub = idle_hub();
    NoMainThread main_thread;
    tray::HubLoopState loop;
    tray::HubLoopOptions options;
    options.wait = std::chrono::nanoseconds(0);
    run_passes(state, [&] { tray::hub_loop_pass(*hub, main_thread, [](const tray::TrayRefresh&) {}, loop, options); });
}
BENCHMARK(BM_hub_loop_pass)->ArgName("cold")->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_hub_loop_pass)->ArgName("cold")->Arg(1)->Iterations(cold_passes)->Unit(benchmark::kMicrosecond);

void BM_registry_watcher_pass(benchmark::State& state) {
    const auto hub = idle_hub();
    registry::RegistryFileReader reader;  // kept from pass to pass, as the watcher's thread does
    run_passes(state, [&] { hub::registry_watcher_pass(hub, {}, reader); });
}
BENCHMARK(BM_registry_watcher_pass)->ArgName("cold")->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_registry_watcher_pass)->ArgName("cold")->Arg(1)->Iterations(cold_passes)->Unit(benchmark::kMicrosecond);

void BM_list_refresher_pass(benchmark::State& state) {
    const auto hub = idle_hub();
    run_passes(state, [&] { hub::list_refresher_pass(hub, {}); });
}
BENCHMARK(BM_list_refresher_pass)->ArgName("cold")->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_list_refresher_pass)->ArgName("cold")->Arg(1)->Iterations(cold_passes)->Unit(benchmark::kMicrosecond);

}  // namespace

// With the heap settings the tray runs with.
int main(int argc, char** argv) { return murla::bench::run_benchmarks_in_scratch_folder(argc, argv); }
