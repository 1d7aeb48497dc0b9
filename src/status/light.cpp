/*
 * Reduces a root's connection and daemon status to a light, that light's names, and a one-line
 * status for the menu. status_light picks the light by checking conditions in priority order, and
 * connected_line follows nearly the same order to choose its sentence. overall_light takes the
 * largest light over all roots. StatusLine gives each connection state its own line.
 */
#include "status/light.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "status/local_time.h"
#include "status/progress_words.h"

namespace murla::status {

namespace {

struct LightWords {
    std::string_view name;
    std::string_view word;
};

// words_of indexes this table by the light's numeric value, so the entries must stay in the order
// of Light's values.
constexpr std::array<LightWords, 6> light_words{{
    {"synced", "synced"},
    {"syncing", "syncing"},
    {"waiting", "waiting"},
    {"paused", "paused"},
    {"error", "needs attention"},
    {"not_running", "not running"},
}};

const LightWords& words_of(Light light) { return light_words[static_cast<std::size_t>(light)]; }

Light status_light(const daemon::DaemonStatus& s) {
    // An unreachable server outranks every state. A "paused" state counts as Paused only when the
    // person paused; a pause the daemon made itself is Error.
    if (s.feed_down) return Light::Error;
    if (s.state == "error") return Light::Error;
    if (s.state == "paused") return s.paused_since ? Light::Paused : Light::Error;
    if (s.paused_since) return Light::Paused;
    if (s.syncing) return Light::Syncing;
    // An empty state is a daemon that has not reported yet; connected_line calls it "starting".
    if (s.state.empty()) return Light::Syncing;
    if (s.state == "partial") return Light::Waiting;
    if (s.waiting) return Light::Waiting;
    if (s.unwatched > 0) return Light::Waiting;
    return Light::Synced;
}

std::string connected_line(const daemon::DaemonStatus& s, daemon::Time now, settings::Clock clock) {
    if (s.feed_down) return fmt::format("cannot reach the server: {}", *s.feed_down);
    if (s.state == "paused") {
        if (s.paused_since) return fmt::format("paused by you since {}", format_local_time(*s.paused_since, now, clock));
        return fmt::format("paused: {}", s.detail.value_or("it waits for a person"));
    }
    if (s.state == "error") return fmt::format("sync failed: {}", s.detail.value_or("see its log"));
    if (s.state.empty()) return "starting";
    if (status_light(s) == Light::Syncing) {
        if (!s.progress || !s.syncing) return "syncing";
        // The progress detail is added only when progress is reported and the daemon says it is
        // syncing.
        return fmt::format("syncing: {}", format_progress_line(*s.progress, now));
    }
    if (s.state == "partial") return fmt::format("partly synced: {}", s.detail.value_or("some changes wait"));
    if (s.waiting) {
        return fmt::format("changes wait until {}: {}", format_local_time(s.waiting->until, now, clock), s.waiting->why);
    }
    // A last_synced of 0 means no full sync has finished yet.
    if (s.last_synced == 0) return "not fully synced yet";
    return fmt::format("synced at {}", format_local_time(s.last_synced, now, clock));
}

struct StatusLine {
    daemon::Time now;
    settings::Clock clock;

    std::string operator()(const hub::connection::Connecting&) const { return "connecting to its daemon"; }
    std::string operator()(const hub::connection::NotRunning& c) const {
        return fmt::format("not running, since {}", format_local_time(c.since, now, clock));
    }
    std::string operator()(const hub::connection::Untrusted& c) const { return fmt::format("not reached: {}", c.text); }
    std::string operator()(const hub::connection::Unreachable& c) const {
        return fmt::format("not reached: {}", c.text);
    }
    std::string operator()(const hub::connection::Connected& c) const { return connected_line(*c.status, now, clock); }
};

}  // namespace

std::string_view light_name(Light light) { return words_of(light).name; }

std::string_view light_word(Light light) { return words_of(light).word; }

Light root_light_index(const hub::RootState& root) {
    const auto* connected = std::get_if<hub::connection::Connected>(&root.connection);
    // Every state other than Connected, Connecting included, shows as NotRunning.
    return connected ? status_light(*connected->status) : Light::NotRunning;
}

Light overall_light(const std::vector<hub::RootState>& roots) {
    // No roots shows NotRunning. Otherwise std::max keeps the largest Light value, so the light
    // placed last in the enum wins.
    if (roots.empty()) return Light::NotRunning;
    Light worst = Light::Synced;
    for (const hub::RootState& root : roots) worst = std::max(worst, root_light_index(root));
    return worst;
}

std::string root_status_line(const hub::RootState& root, daemon::Time now, settings::Clock clock) {
    return std::visit(StatusLine{now, clock}, root.connection);
}

std::string root_status_line(const hub::RootState& root, daemon::Time now) {
    return root_status_line(root, now, settings::clock_setting());
}

}  // namespace murla::status
