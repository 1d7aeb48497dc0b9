// The whole tray menu as the main thread makes it on every change of the model: built through the
// desktop's own menus (GtkMenu items, every icon drawn anew; a submenu's rows become widgets when it
// first opens) and set on the notification-area icon, which lets the menu it held before go on the
// next turn of the loop. It brings its own display (the tests' desktop).

#include <gtk/gtk.h>

#include <cstdint>
#include <cstdio>

#include <benchmark/benchmark.h>

#include "busy_tray_model.h"
#include "glyph/app_icon.h"
#include "desktop/desktop_menu.h"
#include "platform/heap.h"
#include "desktop/main_loop.h"
#include "desktop/status_icon.h"
#include "tray/tray_menu.h"
#include "run_benchmarks.h"
#include "support/test_desktop.h"

namespace {

using murla::status::Light;

// The refresh's turn of the main loop: the menu built and set on the icon. The menu it replaces is
// taken apart on the next turn, timed apart by `drop_old`.
void build_and_set(benchmark::State& state, int roots, bool time_the_drop) {
    const murla::tray::TrayModel model = murla::bench::busy_tray_model(roots);
    const auto image = murla::glyph::paint_app_icon(Light::Synced);
    auto icon = murla::desktop::make_status_icon(
        "murla-bench", {static_cast<int>(image.width), static_cast<int>(image.height), image.bytes}, "Murla");
    if (!icon) {
        state.SkipWithError(icon.error().c_str());
        return;
    }
    const auto shell = murla::desktop::make_desktop_menu_shell();
    std::uint64_t generation = 0;
    for (auto _ : state) {
        if (time_the_drop) state.PauseTiming();
        auto built = murla::tray::build_tray_menu(*shell, model, ++generation);
        if (!built.ok()) {
            state.SkipWithError(built.error().c_str());
            break;
        }
        auto set = (*icon)->set_menu(*built->menu);
        (void)murla::desktop::mark_recent_submenu(*built->menu, built->recent_position);
        if (!set.ok()) state.SkipWithError(set.error().c_str());
        built = murla::fail("dropped: the icon holds the menu");
        if (time_the_drop) {
            state.ResumeTiming();
        } else {
            state.PauseTiming();
        }
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        if (!time_the_drop) state.ResumeTiming();
    }
}

// The build alone: the menu made and dropped, its destruction left out of the time.
void build_only(benchmark::State& state, int roots) {
    const murla::tray::TrayModel model = murla::bench::busy_tray_model(roots);
    const auto shell = murla::desktop::make_desktop_menu_shell();
    std::uint64_t generation = 0;
    for (auto _ : state) {
        auto built = murla::tray::build_tray_menu(*shell, model, ++generation);
        if (!built.ok()) {
            state.SkipWithError(built.error().c_str());
            break;
        }
        state.PauseTiming();
        built = murla::fail("dropped");
        state.ResumeTiming();
    }
}

void BM_gtk_tray_menu_build_only_5_roots(benchmark::State& state) { build_only(state, 5); }
BENCHMARK(BM_gtk_tray_menu_build_only_5_roots)->Unit(benchmark::kMillisecond);

void BM_gtk_tray_menu_build_only_100_roots(benchmark::State& state) { build_only(state, 100); }
BENCHMARK(BM_gtk_tray_menu_build_only_100_roots)->Unit(benchmark::kMillisecond);

void BM_gtk_tray_menu_build_and_set_5_roots(benchmark::State& state) { build_and_set(state, 5, false); }
BENCHMARK(BM_gtk_tray_menu_build_and_set_5_roots)->Unit(benchmark::kMillisecond);

void BM_gtk_tray_menu_build_and_set_100_roots(benchmark::State& state) { build_and_set(state, 100, false); }
BENCHMARK(BM_gtk_tray_menu_build_and_set_100_roots)->Unit(benchmark::kMillisecond);

void BM_gtk_tray_menu_drop_old_5_roots(benchmark::State& state) { build_and_set(state, 5, true); }
BENCHMARK(BM_gtk_tray_menu_drop_old_5_roots)->Unit(benchmark::kMillisecond);

void BM_gtk_tray_menu_drop_old_100_roots(benchmark::State& state) { build_and_set(state, 100, true); }
BENCHMARK(BM_gtk_tray_menu_drop_old_100_roots)->Unit(benchmark::kMillisecond);

}  // namespace

// With the heap settings the tray runs with, on the main thread of a started desktop: the tests'
// desktop (an Xvfb and a home of its own; no notification area, so the icon stays unembedded).
int main(int argc, char** argv) {
    murla::platform::keep_freed_memory_for_reuse();
    murla::testing::TestDesktop desktop({.session_bus = false});
    if (auto started = murla::desktop::start_desktop(); !started) {
        std::fprintf(stderr, "bench_tray_menu_gtk: %s\n", started.error().c_str());
        return 1;
    }
    return murla::bench::run_benchmarks(argc, argv);
}
