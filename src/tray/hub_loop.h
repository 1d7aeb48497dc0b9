#pragma once
// The hub loop: the thread that keeps the tray's icon, tooltip and menu in step with the hub, and
// that notices when the tray's own program file was replaced.
//
// Each pass waits for a change in the hub (at most 2 s), checks the program file, builds a
// TrayModel from a copy of the hub and hands it to the main thread as one job, only when it
// differs from the last one handed over and the popup menu has not been open for less than 600 s.
// The job's `redraw_icon` is set when the light changed (or nothing was handed over before).
//
//     // once the icon exists, on the main thread:
//     murla::tray::start_hub_loop_thread({
//         .hub = hub,
//         .main_thread = main_thread,   // the shell's MainThread
//         .refresh = [parts](const TrayRefresh& job) { refresh_tray(job, parts); },  // main thread
//     });

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hub/hub.h"
#include "desktop/main_thread.h"
#include "tray/restart.h"
#include "tray/tray_model.h"

namespace murla::tray {

using desktop::MainThread;

inline constexpr std::chrono::seconds hub_loop_wait{2};

// What one job carries to the main thread.
struct TrayRefresh {
    TrayModel model;
    bool redraw_icon = false;
    // True once the loop has handed a newer job over: this one's menu would be replaced before
    // anyone could open it. Empty: never.
    std::function<bool()> superseded;
};

// Runs on the main thread with each job: draws the icon when asked, sets the tooltip, and rebuilds
// the menu unless the popup is open (then it raises MENU_REBUILD_DEFERRED). Whatever it needs of
// the shell (the application and icon handles) it carries itself; every job gets its own copy.
using RefreshTray = std::function<void(const TrayRefresh&)>;

// What the loop keeps from pass to pass, private to its thread.
struct HubLoopState {
    std::uint64_t last_generation = 0;
    bool restart_failed = false;
    std::optional<TrayModel> last_posted;
    // Jobs handed over so far; the jobs read it to learn whether a newer one followed.
    std::shared_ptr<std::atomic<std::uint64_t>> handed_over = std::make_shared<std::atomic<std::uint64_t>>(0);
};

// The loop's ways to the world; the defaults are the real ones.
struct HubLoopOptions {
    std::chrono::nanoseconds wait = hub_loop_wait;
    std::function<std::int64_t()> unix_now;      // empty: the system clock
    std::function<TrayModelSources()> sources;   // empty: read_tray_model_sources
    const ExeStampCell* exe_stamp = nullptr;     // null: EXE_STAMP
    std::function<std::string()> restart;        // empty: restart_program of the stamp above
    std::function<void(std::string_view)> log;   // empty: the tray's log
    std::function<bool()> go_on;                 // asked before each pass; empty: for ever
};

// One pass of the loop.
void hub_loop_pass(hub::Hub& hub, MainThread& main_thread, const RefreshTray& refresh, HubLoopState& state,
                   const HubLoopOptions& options);

// Passes for as long as `options.go_on` says so.
void run_hub_loop(hub::Hub& hub, MainThread& main_thread, const RefreshTray& refresh, const HubLoopOptions& options);

// The loop with the real clocks, files and log; never returns.
[[noreturn]] void hub_loop(hub::Hub& hub, MainThread& main_thread, const RefreshTray& refresh);

// What the loop's thread is started with.
struct HubLoopStart {
    std::shared_ptr<hub::Hub> hub;
    std::shared_ptr<MainThread> main_thread;
    RefreshTray refresh;
};

// The body of the hub loop's thread; never returns.
[[noreturn]] void hub_thread_body(HubLoopStart start);

// Starts the hub loop on a detached thread of its own, for the life of the process.
void start_hub_loop_thread(HubLoopStart start);

}  // namespace murla::tray
