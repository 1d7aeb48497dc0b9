/*
 * Opens or brings back the tray's one web window, labelled "main", from a worker thread: every
 * desktop call is posted to the main thread and awaited. Two helpers carry out those calls; one
 * turns a failed run into no value, the other passes its Result along. open_window_at_tab records
 * the tab in the hub and hands the rest to a detached thread. open_main_window looks the window up
 * by label and reuses it, or else builds a new one after page_opens; close_main_window posts a
 * close without waiting.
 */
#include "gui/main_window.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "gui/page_notice.h"
#include "hub/hub.h"
#include "hub/hub_cell.h"
#include "log/log.h"
#include "desktop/main_loop.h"

namespace murla::gui {
namespace {

// The exit code of a program stopped by a broken invariant.
constexpr int stopped_exit_code = 101;

template <class T>
std::optional<T> on_main(std::function<T()> job) {
    // A failed main-thread run gives nothing, so a caller cannot tell it apart from a job that
    // ran; open_main_window then treats the window as absent.
    auto outcome = desktop::run_on_main_thread_and_wait<T>([job = std::move(job)]() -> Result<T> { return job(); });
    if (!outcome) return std::nullopt;
    return std::move(*outcome);
}

Result<void> on_main_result(std::function<Result<void>()> job) {
    return desktop::run_on_main_thread_and_wait(std::move(job));
}

}  // namespace

desktop::WebWindowSpec main_window_spec() {
    return desktop::WebWindowSpec{
        .label = std::string(main_window_label),
        .page = "index.html",
        .title = "Murla Tray",
        .width = 780,
        .height = 560,
        .min_width = 480,
        .min_height = 320,
    };
}

void open_window_at_tab(desktop::AppHandle app, std::string tab) {
    if (auto hub = HUB.get()) hub::hub_request_tab(*hub, std::move(tab));
    try {
        std::thread([app = std::move(app)]() mutable { open_main_window(std::move(app)); }).detach();
    } catch (const std::system_error&) {
        log::log_line("failed to spawn thread");
        std::_Exit(stopped_exit_code);
    }
}

void open_main_window(desktop::AppHandle app) {
    const std::string label(main_window_label);
    const auto window = on_main<std::optional<std::string>>([&] { return desktop::find_webview_window(app, label); });
    if (window && *window) {
        const auto labels = on_main<std::vector<std::string>>([&] { return desktop::window_webview_labels(app, **window); });
        // The tray's webview window: every web view in it bears the window's own label.
        const bool ours = labels && !labels->empty() &&
                          std::all_of(labels->begin(), labels->end(), [&](const std::string& l) { return l == **window; });
        // A window whose labels cannot be read, or whose web views do not all bear its label, is
        // not reused; a new one with the same label is built below.
        if (ours) {
            // Each request is sent even when the one before failed; failures go unreported.
            (void)on_main_result([&] { return desktop::unminimize_window(app, **window); });
            (void)on_main_result([&] { return desktop::show_window(app, **window); });
            (void)on_main_result([&] { return desktop::focus_window(app, **window); });
            return;
        }
    }
    const desktop::WebWindowSpec spec = main_window_spec();
    // Runs before the build, so that the new page gets notices drawn by earlier pages with their
    // number but without their text.
    page_opens();
    if (Result<void> built = on_main_result([&] { return desktop::build_webview_window(app, spec); }); !built) {
        log::log_line(fmt::format("cannot open the window: {}", built.error()));
        return;
    }
    (void)on_main_result([&] { return desktop::focus_window(app, label); });
}

void close_main_window(const desktop::AppHandle& app) {
    desktop::run_on_main_thread([app] { (void)desktop::close_window(app, main_window_label); });
}

}  // namespace murla::gui
