// The page's "snapshot" as the window asks for it once a second: a copy of the hub, the root views
// (with the look at each listed conflict's two versions on disk), the update card (two file
// reads), the settings and the login item, written as JSON text. For 10 and for 100 connected
// roots, each with 100 recent changes and 10 listed open conflicts, half of them with both versions
// on disk (in a scratch folder).

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "busy_roots.h"
#include "gui/page_state.h"
#include "hub/hub.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int recent_per_root = 100;
constexpr int conflicts_per_root = 10;
constexpr std::int64_t now = 1'765'700'000;

using murla::bench::scratch_folder;

std::shared_ptr<murla::hub::Hub> busy_hub(int root_count) {
    auto hub = std::make_shared<murla::hub::Hub>();
    hub->write([&](murla::hub::HubState& state) {
        state.registry_path = scratch_folder() / "roots.json";
        for (int r = 0; r < root_count; ++r) {
            const fs::path folder = scratch_folder() / fmt::format("{} roots", root_count) / fmt::format("Root {}", r);
            state.roots.push_back(murla::bench::busy_root(folder, r, recent_per_root, conflicts_per_root, now));
        }
    });
    return hub;
}

void BM_snapshot_json(benchmark::State& state) {
    const auto hub = busy_hub(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string json = murla::gui::serialize_page_state(murla::gui::snapshot(*hub));
        bytes = json.size();
        benchmark::DoNotOptimize(json.data());
    }
    state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_snapshot_json)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// The JSON writer alone, from a state built once.
void BM_serialize_page_state(benchmark::State& state) {
    const auto hub = busy_hub(static_cast<int>(state.range(0)));
    const murla::gui::PageState page = murla::gui::snapshot(*hub);
    for (auto _ : state) benchmark::DoNotOptimize(murla::gui::serialize_page_state(page));
}
BENCHMARK(BM_serialize_page_state)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

// With the heap settings the tray runs with, and a user data directory and config home of its own.
int main(int argc, char** argv) {
    ::setenv("MURLA_USER_DIR", (scratch_folder() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (scratch_folder() / "config").c_str(), 1);
    return murla::bench::run_benchmarks_in_scratch_folder(argc, argv);
}
