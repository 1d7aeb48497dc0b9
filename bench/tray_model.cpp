// The two builds that run while the tray is busy: the tray model (the hub loop, at least every
// 2 s) and the page's root views (every second while the window is open), for 100 connected roots
// with 100 recent changes and 100 open conflicts each. Half of the conflicts have both versions
// on disk (in a scratch folder), so the views look them up for real.

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "busy_roots.h"
#include "hub/hub.h"
#include "platform/file_metadata.h"
#include "status/root_views.h"
#include "tray/tray_model.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int root_count = 100;
constexpr int per_root = 100;
constexpr std::int64_t now = 1'765'700'000;

murla::hub::HubSnapshot busy_hub(const fs::path& scratch) {
    murla::hub::HubSnapshot snapshot;
    for (int r = 0; r < root_count; ++r) {
        snapshot.roots.push_back(
            murla::bench::busy_root(scratch / fmt::format("Root {}", r), r, per_root, per_root, now));
    }
    return snapshot;
}

const murla::hub::HubSnapshot& snapshot() {
    static const murla::hub::HubSnapshot* built = new murla::hub::HubSnapshot(busy_hub(murla::bench::scratch_folder()));
    return *built;
}

// As the hub loop calls it: the settings' clock, the desktop's theme and the updater's file
// read anew on every build.
void BM_build_tray_model(benchmark::State& state) {
    const auto& hub = snapshot();
    for (auto _ : state) benchmark::DoNotOptimize(murla::tray::build_tray_model(hub, now));
}
BENCHMARK(BM_build_tray_model)->Unit(benchmark::kMillisecond);

// The model alone, without the reads of the theme and the updater's file.
void BM_build_tray_model_from_memory(benchmark::State& state) {
    const auto& hub = snapshot();
    const murla::tray::TrayModelSources sources;
    for (auto _ : state) benchmark::DoNotOptimize(murla::tray::build_tray_model(hub, now, sources));
}
BENCHMARK(BM_build_tray_model_from_memory)->Unit(benchmark::kMillisecond);

// As the page's snapshot calls it: up to two metadata queries per conflict (20,000 in all).
void BM_build_root_views(benchmark::State& state) {
    const auto& hub = snapshot();
    for (auto _ : state) benchmark::DoNotOptimize(murla::status::build_root_views(hub.roots, now));
}
BENCHMARK(BM_build_root_views)->Unit(benchmark::kMillisecond);

// The same roots with every conflict's versions on other devices: no metadata query, what the
// views cost in memory.
void BM_build_root_views_versions_elsewhere(benchmark::State& state) {
    static const auto* roots = [] {
        auto* copy = new std::vector<murla::hub::RootState>(snapshot().roots);
        for (auto& root : *copy) {
            std::vector<murla::daemon::OpenConflict> elsewhere = root.conflicts->result.value();
            for (auto& conflict : elsewhere) {
                conflict.copy.reset();
                conflict.original.reset();
            }
            root.conflicts->result = std::move(elsewhere);
        }
        return copy;
    }();
    for (auto _ : state) benchmark::DoNotOptimize(murla::status::build_root_views(*roots, now));
}
BENCHMARK(BM_build_root_views_versions_elsewhere)->Unit(benchmark::kMillisecond);

// One metadata query as the views make it, for scale.
void BM_one_metadata_query(benchmark::State& state) {
    const auto& conflict = snapshot().roots.front().conflicts->result.value().front();
    const std::filesystem::path path(*conflict.copy);
    for (auto _ : state) benchmark::DoNotOptimize(murla::platform::file_kind_no_follow(path));
}
BENCHMARK(BM_one_metadata_query)->Unit(benchmark::kMicrosecond);

}  // namespace

// With the heap settings the tray runs with.
int main(int argc, char** argv) { return murla::bench::run_benchmarks_in_scratch_folder(argc, argv); }
