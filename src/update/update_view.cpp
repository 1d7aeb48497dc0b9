/*
 * Builds the update card from the hub's roots, the two update files, the time of the last accepted
 * "update now" request and the clock. build_update_view gathers these sources. make_update_view
 * reads no file itself, only the clock setting for wording times, and turns them into an
 * UpdateView. The request time lives in a mutex-guarded global: note_update_asked writes it after
 * a daemon accepts, and update_asked reads it for each build. Up to date compares the tray's own
 * version and every connected daemon's version against the updater's "latest".
 */
#include "update/update_view.h"

#include <algorithm>
#include <mutex>

#include "status/local_time.h"
#include "status/progress_words.h"
#include "update/update_files.h"
#include "update/update_now.h"
#include "update/version.h"

namespace murla::update {
namespace {

std::mutex update_asked_lock;
std::optional<std::int64_t> update_asked_at;

// Null for any root that is not connected, so callers can test connection and read the status in
// one step.
const daemon::DaemonStatus* connected_status(const hub::RootState& root) {
    const auto* connected = std::get_if<hub::connection::Connected>(&root.connection);
    return connected ? &*connected->status : nullptr;
}

// The tray's own version, then the version of every connected daemon that gives one.
std::vector<std::string_view> running_versions(const std::vector<hub::RootState>& roots) {
    // The views refer to tray_version and to the roots' own strings, so the vector must not
    // outlive `roots`.
    std::vector<std::string_view> versions{tray_version};
    for (const hub::RootState& root : roots) {
        const daemon::DaemonStatus* status = connected_status(root);
        // A connected daemon that reports an empty version is left out and cannot hold the card
        // back from up to date.
        if (status && !status->version.empty()) versions.push_back(status->version);
    }
    return versions;
}

bool all_at_least(const std::vector<std::string_view>& running, std::string_view latest_text) {
    const std::optional<Version> latest = parse_version(latest_text);
    // A "latest" that does not parse makes nothing count as current.
    if (!latest) return false;
    return std::all_of(running.begin(), running.end(), [&](std::string_view text) {
        const std::optional<Version> version = parse_version(text);
        // One unreadable or older version makes the whole test false: tray 0.1.30, a daemon at
        // 0.1.29 and latest 0.1.30 give false.
        return version && version_at_least(*version, *latest);
    });
}

std::optional<std::string> time_when(bool shown, std::int64_t time, std::int64_t now) {
    if (!shown) return std::nullopt;
    return status::format_local_time(time, now, settings::clock_setting());
}

}  // namespace

std::optional<std::int64_t> update_asked() {
    std::lock_guard held(update_asked_lock);
    // The value is copied out under the lock, so a reader never sees it half written.
    return update_asked_at;
}

void note_update_asked(std::int64_t time) {
    std::lock_guard held(update_asked_lock);
    update_asked_at = time;
}

UpdateView make_update_view(const std::vector<hub::RootState>& roots, const UpdateSources& sources) {
    UpdateView view;
    view.tray_version = std::string(tray_version);
    if (sources.policy) view.policy = sources.policy.value();
    Status state;
    // A failed read and a missing file both leave a default Status: no latest, and every time 0.
    if (sources.state && sources.state->has_value()) state = **sources.state;

    const std::int64_t now = sources.now;
    if (state.latest) {
        const bool all_latest = all_at_least(running_versions(roots), *state.latest);
        // Restarting is the newest version installed with nothing pending, yet something still
        // running older: installed 0.1.30, latest 0.1.30, a daemon reporting 0.1.29.
        view.up_to_date = all_latest && !state.available && !state.error;
        view.restarting = !view.up_to_date && !state.available && !state.error && state.installed == state.latest;
    }

    // A time of 0 counts as never and gives no text.
    view.checked_when = time_when(state.checked > 0, state.checked, now);
    view.latest = state.latest;
    view.available = state.available;
    view.waits = state.waits;
    view.installed = state.installed;
    view.installed_when = time_when(state.installed_at > 0, state.installed_at, now);
    view.error = state.error;
    view.error_when = time_when(state.error && state.error_since > 0, state.error_since, now);
    view.rejected = state.rejected;

    // Only one problem is shown; a policy failure wins over a state failure.
    if (!sources.policy)
        view.problem = sources.policy.error();
    else if (!sources.state)
        view.problem = sources.state.error();

    view.asking_daemons = sources.asking_daemons;
    view.can_ask = std::any_of(roots.begin(), roots.end(), [](const hub::RootState& root) { return connected_status(root); });

    if (sources.asked) {
        const std::int64_t asked = *sources.asked;
        // The updater counts as having answered once it tried, checked or failed at or after the
        // request. Asked at 1000 and checked at 990 with no error still leaves the request
        // waiting.
        const std::int64_t answered = std::max({state.tried, state.checked, state.error ? state.error_since : 0});
        if (answered < asked) {
            // A clock that went back makes a negative age, which counts as young; the difference
            // saturates rather than overflow.
            const std::int64_t age = status::saturating_difference(now, asked);
            std::optional<std::string> when = time_when(true, asked, now);
            // Asked at 1000 with now at 2300 gives an age of 1300, past 1200, so the request shows
            // as unanswered.
            if (age < update_answer_wait_seconds)
                view.asking = std::move(when);
            else
                view.unanswered = std::move(when);
        }
    }
    return view;
}

UpdateView build_update_view(const std::vector<hub::RootState>& roots) {
    UpdateSources sources;
    // Each source is read on its own, so a bad settings file does not hide the updater's state.
    sources.policy = read_update_settings();
    sources.state = read_updater_state();
    sources.asked = update_asked();
    sources.asking_daemons = update_round_under_way();
    sources.now = hub::unix_now();
    return make_update_view(roots, sources);
}

}  // namespace murla::update
