// What the main thread draws: the notification-area icon (at start and whenever the overall light
// changes), one menu symbol, and the whole tray menu as it is built on every change of the model,
// every icon drawn anew. The menus go through the recording shell, which keeps a copy of each
// icon's bytes as a real shell would; the desktop's own cost of showing them is not in here.

#include <cstdint>

#include <benchmark/benchmark.h>

#include "busy_tray_model.h"
#include "glyph/app_icon.h"
#include "glyph/menu_glyph.h"
#include "platform/heap.h"
#include "support/recording_menu_shell.h"
#include "tray/tray_menu.h"
#include "run_benchmarks.h"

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

void build_menus(benchmark::State& state, int roots) {
    const murla::tray::TrayModel model = murla::bench::busy_tray_model(roots);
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
    return murla::bench::run_benchmarks(argc, argv);
}
