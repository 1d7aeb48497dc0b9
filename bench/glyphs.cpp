// What the main thread draws: the notification-area icon (at start and whenever the overall light
// changes), one menu symbol, and the whole tray menu as it is built on every change of the model,
// every icon drawn anew. The menus go through the recording shell, which keeps a copy of each
// icon's bytes as a real shell would; the desktop's own cost of showing them is not in here.

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "glyph/app_icon.h"
#include "glyph/menu_glyph.h"
#include "platform/heap.h"
#include "support/recording_menu_shell.h"
#include "tray/tray_menu.h"

namespace {

using murla::status::Light;

void BM_paint_app_icon(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(murla::glyph::paint_app_icon(Light::Syncing));
}
BENCHMARK(BM_paint_app_icon)->Unit(benchmark::kMicrosecond);

// The gear has the most segments of all symbols (104).
void BM_draw_menu_glyph_gear(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(murla::glyph::draw_menu_glyph(murla::glyph::MenuGlyph::Settings,
                                                               murla::glyph::symbol_colour(false), 16));
    }
}
BENCHMARK(BM_draw_menu_glyph_gear)->Unit(benchmark::kMicrosecond);

// The model the hub loop makes of `roots` connected roots with 100 recent changes and 100 open
// conflicts each: every root in the menu, and the lists cut at 100 lines with the rest counted.
murla::tray::TrayModel busy_model(int roots) {
    constexpr int per_root = 100;
    const Light lights[] = {Light::Synced, Light::Syncing, Light::Waiting, Light::Paused, Light::Error};
    murla::tray::TrayModel model;
    model.daemon_connected = true;
    for (int r = 0; r < roots; ++r) {
        const std::string name = fmt::format("Root {}", r);
        model.roots.push_back({fmt::format("root-{}", r), name, name + ": synced at 14:07", true, r % 7 == 0,
                               lights[r % 5]});
    }
    for (int i = 0; i < per_root; ++i) {
        model.recent.push_back({fmt::format("14:{:02} \u2191 projects/area {}/meeting notes/week {} of the planning round.md changed",
                                            i % 60, i % 17, i),
                                "/home/ana/Root 0", fmt::format("/home/ana/Root 0/projects/week {}.md", i)});
        model.conflicts.push_back({fmt::format("13:{:02} draft {} (conflict from laptop).txt from laptop", i % 60, i),
                                   fmt::format("root-{}", i % roots), static_cast<std::uint64_t>(i)});
    }
    model.conflicts_more = static_cast<std::uint64_t>(roots * per_root - per_root);
    model.deleted_notes = {"Asking its daemon, which reads the server's history\u2026"};
    return model;
}

void build_menus(benchmark::State& state, int roots) {
    const murla::tray::TrayModel model = busy_model(roots);
    murla::testing::RecordingMenuShell shell;
    std::uint64_t generation = 0;
    for (auto _ : state) {
        auto built = murla::tray::build_tray_menu(shell, model, ++generation);
        if (!built.ok()) state.SkipWithError(built.error().c_str());
        benchmark::DoNotOptimize(built);
    }
}

void BM_build_tray_menu_5_roots(benchmark::State& state) { build_menus(state, 5); }
BENCHMARK(BM_build_tray_menu_5_roots)->Unit(benchmark::kMicrosecond);

void BM_build_tray_menu_100_roots(benchmark::State& state) { build_menus(state, 100); }
BENCHMARK(BM_build_tray_menu_100_roots)->Unit(benchmark::kMillisecond);

}  // namespace

// With the heap settings the tray runs with.
int main(int argc, char** argv) {
    murla::platform::keep_freed_memory_for_reuse();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
