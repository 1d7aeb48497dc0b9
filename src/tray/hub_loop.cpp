/*
 * Keeps the tray in step with the hub from a thread of its own. Each pass waits on the hub's
 * generation counter, checks whether the program file was replaced, builds a TrayModel from a
 * snapshot, and posts it to the main thread only when it differs from the last one posted.
 * HubLoopState carries the seen generation, the last posted model and a shared count of
 * handed-over jobs from pass to pass. Each job captures that count, so the main thread can tell
 * that a newer job followed. run_hub_loop and hub_loop differ only in their options and in when
 * they stop.
 */
#include "tray/hub_loop.h"

#include <fmt/format.h>

#include <utility>

#include "hub/threads.h"
#include "log/log.h"
#include "platform/file_metadata.h"
#include "tray/menu_flags.h"

namespace murla::tray {
namespace {

// Step 2 of a pass: when the program file was replaced, start the new one. A failed start is
// logged and shown once; the file is not watched after that.
void check_program_file(hub::Hub& hub, HubLoopState& state, const HubLoopOptions& options) {
    // Once a restart has failed, the file is never checked again, so its notice is posted at most
    // once.
    if (state.restart_failed) return;
    const ExeStampCell& cell = options.exe_stamp ? *options.exe_stamp : EXE_STAMP;
    const std::optional<ExeStamp>& stamp = cell.get();
    if (!stamp) return;
    // Compares the stored stamp with the file's current times; no stamp, or an unchanged file,
    // ends the step.
    if (!program_replaced(*stamp, platform::file_times(stamp->path))) return;

    const auto log = [&](std::string_view text) { options.log ? options.log(text) : log::log_line(text); };
    log(program_replaced_text);
    // Whatever the restart returns is logged and posted as the failure notice, and the flag then
    // stops further checks.
    const std::string error = options.restart ? options.restart() : restart_program(stamp);
    log(error);
    hub::hub_post_notice(hub, restart_failed_notice(error));
    state.restart_failed = true;
}

}  // namespace

void hub_loop_pass(hub::Hub& hub, MainThread& main_thread, const RefreshTray& refresh, HubLoopState& state,
                   const HubLoopOptions& options) {
    {
        auto held = hub.lock();
        // Blocks until the generation moves past the one seen last or `options.wait` runs out; the
        // new generation is read under the same lock.
        hub::hub_wait_for_change(hub, held, state.last_generation, options.wait);
        state.last_generation = hub.state(held).generation;
    }

    check_program_file(hub, state, options);

    // A rebuild the main thread deferred while the popup was open forgets the last model, so this
    // pass posts even an equal one.
    if (MENU_REBUILD_DEFERRED.exchange(false)) state.last_posted.reset();

    const std::int64_t now = options.unix_now ? options.unix_now() : hub::unix_now();
    TrayModel model;
    {
        const hub::HubSnapshot snapshot = hub::snapshot_root_states(hub);
        model = build_tray_model(snapshot, now, options.sources ? options.sources() : read_tray_model_sources());
    }

    if (state.last_posted && *state.last_posted == model) return;
    // While the menu holds models, nothing is posted and last_posted is kept, so a later pass
    // posts the change.
    if (menu_holds_models(MENU_OPENED_AT.load(), now)) return;

    const bool redraw_icon = !state.last_posted || state.last_posted->light != model.light;
    // Numbers this job: with number 3, `superseded` turns true once a later pass raises the shared
    // count to 4.
    const std::uint64_t number = ++*state.handed_over;
    auto superseded = [handed_over = state.handed_over, number] { return handed_over->load() != number; };
    // A refusal (the event loop has ended) is dropped: the model still counts as handed over.
    (void)main_thread.run_on_main_thread(
        [refresh, job = TrayRefresh{model, redraw_icon, std::move(superseded)}] { refresh(job); });
    state.last_posted = std::move(model);
}

void run_hub_loop(hub::Hub& hub, MainThread& main_thread, const RefreshTray& refresh, const HubLoopOptions& options) {
    HubLoopState state;
    while (!options.go_on || options.go_on()) hub_loop_pass(hub, main_thread, refresh, state, options);
}

void hub_loop(hub::Hub& hub, MainThread& main_thread, const RefreshTray& refresh) {
    HubLoopState state;
    const HubLoopOptions options;
    for (;;) hub_loop_pass(hub, main_thread, refresh, state, options);
}

void hub_thread_body(HubLoopStart start) { hub_loop(*start.hub, *start.main_thread, start.refresh); }

void start_hub_loop_thread(HubLoopStart start) {
    hub::start_detached("the hub loop", "murla-hub-loop", [start = std::move(start)] { hub_thread_body(start); });
}

}  // namespace murla::tray
