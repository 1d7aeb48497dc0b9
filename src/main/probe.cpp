/*
 * Builds the "--probe" report. It reads the settings and the registry of roots, then asks each
 * root's daemon for its status, and optionally its open conflicts, one root at a time. Each answer
 * becomes the same RootState the hub keeps, and the report prints it with the tray's own status
 * words. The worst light across all roots is reported as the tray icon, and the update policy and
 * updater state close the report. Every line goes through report_line, which may end the process
 * when standard output fails.
 */
#include "main/probe.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "daemon/request_limit.h"
#include "hub/hub.h"
#include "main/exit_codes.h"
#include "main/standard_output.h"
#include "murla_version.h"
#include "registry/roots_file.h"
#include "registry/text.h"
#include "registry/user_data_dir.h"
#include "settings/settings.h"
#include "status/explain.h"
#include "status/light.h"
#include "status/local_time.h"
#include "status/progress_words.h"
#include "update/update_files.h"

namespace murla {

namespace {

using cli::report_line;
using daemon::Time;
using status::Light;

// How many of a daemon's recent changes the report shows.
constexpr std::size_t recent_lines = 5;

// Any direction other than Up is printed as "came".
std::string_view direction_word(daemon::Direction direction) {
    return direction == daemon::Direction::Up ? "sent" : "came";
}

// One "now" and one clock setting are shared by the whole report, so every time in it is formatted
// against the same instant.
struct Words {
    Time now;
    settings::Clock clock;

    std::string time(Time at) const { return status::format_local_time(at, now, clock); }
};

// The connection state that the answer to "status" makes; failures hold since `now`.
hub::ConnectionState connection_of(daemon::Outcome outcome, Time now) {
    // A failed request becomes the hub's failure state stamped with `now`; past this point the
    // outcome must hold a Reply.
    if (auto* failure = std::get_if<daemon::Failure>(&outcome)) return hub::failure_state(std::move(*failure), now);
    daemon::Reply& reply = std::get<daemon::Reply>(outcome);
    if (auto* status = std::get_if<daemon::reply::Status>(&reply)) {
        return hub::connection::Connected{std::move(status->status)};
    }
    if (auto* error = std::get_if<daemon::reply::Error>(&reply)) {
        return hub::connection::Unreachable{std::move(error->text), now};
    }
    // Any other reply kind is not a valid answer to "status" and counts as unreachable, with text
    // that describes the reply.
    return hub::connection::Unreachable{daemon::unexpected_reply_text(reply), now};
}

// A record of the kind the hub keeps, built from the daemon's answers alone.
hub::RootState ask_root(const registry::RootEntry& entry, bool with_conflicts, Time now) {
    hub::RootState root = hub::new_root_state(entry);
    root.connection =
        connection_of(daemon::request_with_time_limit(entry.root_id, daemon::request::Status{}, probe_status_time_limit),
                      now);
    // Conflicts are fetched only from a connected daemon, so an unreachable root costs only the
    // status wait. The list is stamped with the time it came back, not with `now`.
    if (with_conflicts && std::holds_alternative<hub::connection::Connected>(root.connection)) {
        auto conflicts = daemon::open_conflicts_result(daemon::request_with_time_limit(
            entry.root_id, daemon::request::Conflicts{}, daemon::conflicts_time_limit));
        const Time at = hub::unix_now();
        root.conflicts = hub::FetchedList<daemon::OpenConflict>{static_cast<std::uint64_t>(at), std::move(conflicts)};
    }
    return root;
}

void print_daemon(const daemon::DaemonStatus& status, const Words& words) {
    report_line(fmt::format("  daemon {} (process {}), at sequence {}, {} syncs, {} folders watched",
                            status.version.empty() ? "?" : status.version, status.pid, status.head, status.syncs,
                            status.watched));
    if (status.recent.empty()) {
        report_line("  recent: nothing yet");
        return;
    }
    report_line(fmt::format("  recent, newest first, {} kept:", status.recent.size()));
    // The header counts every kept change, but at most recent_lines are printed. For example, 12
    // kept prints "12 kept:" followed by five lines.
    const std::size_t shown = std::min(status.recent.size(), recent_lines);
    for (std::size_t i = 0; i < shown; ++i) {
        const daemon::Activity& change = status.recent[i];
        // A change that has a `to` target prints " -> target" after its path; other changes print
        // nothing there.
        report_line(fmt::format("    {} {} {} {}{}", words.time(change.time), direction_word(change.direction),
                                status::change_word(change.change), change.path,
                                change.to ? fmt::format(" -> {}", *change.to) : std::string()));
    }
}

void print_problems(const std::vector<status::ProblemView>& problems) {
    if (problems.empty()) {
        report_line("  problems: none");
        return;
    }
    report_line("  problems:");
    for (const status::ProblemView& problem : problems) {
        report_line(fmt::format("    - {}", problem.what));
        // The hint line is printed, indented under its problem, only when it is non-empty.
        if (!problem.todo.empty()) report_line(fmt::format("      {}", problem.todo));
    }
}

void print_conflicts(const hub::ListResult<daemon::OpenConflict>& conflicts, const Words& words) {
    // A listing that failed prints its error in place of the list.
    if (!conflicts) {
        report_line(fmt::format("  conflicts: cannot list them: {}", conflicts.error()));
        return;
    }
    if (conflicts->empty()) {
        report_line("  conflicts: none open");
        return;
    }
    report_line(fmt::format("  conflicts, {} open:", conflicts->size()));
    for (const daemon::OpenConflict& conflict : *conflicts) {
        // A conflict with no original prints "what is since deleted", and one whose copy is absent
        // gets "(the copy is not here)" appended.
        report_line(fmt::format("    {} {} from {}: {} against {}{}", conflict.seq, words.time(conflict.time),
                                conflict.device_name, conflict.copy_display,
                                conflict.original_display.value_or("what is since deleted"),
                                conflict.copy ? "" : " (the copy is not here)"));
    }
}

void print_root(const hub::RootState& root, const Words& words) {
    report_line("");
    report_line(root.entry.path);
    report_line(fmt::format("  root {}, server {}", root.entry.root_id, registry::address_text(root.entry.server)));
    report_line(fmt::format("  {}: {}", status::light_word(status::root_light_index(root)),
                            status::root_status_line(root, words.now, words.clock)));
    if (const auto* connected = std::get_if<hub::connection::Connected>(&root.connection)) {
        print_daemon(*connected->status, words);
    }
    print_problems(status::explain_root_state(root, words.now, words.clock));
    // `conflicts` is set only when ask_root fetched it, that is, with `with_conflicts` set and the
    // daemon connected.
    if (root.conflicts) print_conflicts(root.conflicts->result, words);
}

void print_updates(const Words& words) {
    // A policy that cannot be read is reported, and the report goes on assuming Auto.
    update::Policy policy = update::Policy::Auto;
    if (Result<update::Policy> read = update::read_update_settings(); read) {
        policy = *read;
    } else {
        report_line(fmt::format("updates: {}", read.error()));
    }
    const Result<std::optional<update::Status>> state = update::read_updater_state();
    // An unreadable updater state prints one line and ends the updates part.
    if (!state) {
        report_line(fmt::format("updates: {}", state.error()));
        return;
    }
    const std::string_view policy_word = update::policy_to_json(policy);
    // An empty optional means there is no updater state yet, which the report calls "never asked".
    if (!*state) {
        report_line(fmt::format("updates: {}, tray {}, never asked", policy_word, tray_version));
        return;
    }
    const update::Status& status = **state;
    report_line(fmt::format("updates: {}, tray {}, last asked {}{}", policy_word, tray_version,
                            status.checked > 0 ? words.time(status.checked) : "never",
                            status.latest ? fmt::format(", latest {}", *status.latest) : std::string()));
    if (status.available) {
        // A version that is available but has no `waits` text is shown as "not installed".
        report_line(fmt::format("  {} is available: {}", *status.available, status.waits.value_or("not installed")));
    }
    if (status.error) report_line(fmt::format("  could not update: {}", *status.error));
}

}  // namespace

int print_probe(bool with_conflicts) {
    // A settings failure does not stop the probe: the defaults, including the clock format, are
    // used.
    if (Result<void> loaded = settings::load_settings(); !loaded) {
        report_line(fmt::format("settings: {}: using the defaults", loaded.error()));
    }

    const std::optional<std::filesystem::path> path = registry::registry_path();
    // Without a registry path or a readable registry, the probe returns 2 before asking any
    // daemon.
    if (!path) {
        report_line("registry: no home directory to find it in");
        return exit_no_registry;
    }
    const Result<std::vector<registry::RootEntry>> entries = registry::read_registry_file(*path);
    if (!entries) {
        report_line(fmt::format("registry: {}", entries.error()));
        return exit_no_registry;
    }
    report_line(fmt::format("registry: {}: {} root{}", registry::path_text(*path), entries->size(),
                            entries->size() == 1 ? "" : "s"));

    const Words words{hub::unix_now(), settings::clock_setting()};
    // The icon starts at NotRunning when there are no roots and at Synced otherwise. It then rises
    // to each root's light by enum order, so the highest-ranked light wins.
    Light icon = entries->empty() ? Light::NotRunning : Light::Synced;
    for (const registry::RootEntry& entry : *entries) {
        // Roots are asked one after the other on this thread, so each unreachable daemon can add
        // up to probe_status_time_limit (5 s) to the run.
        const hub::RootState root = ask_root(entry, with_conflicts, words.now);
        print_root(root, words);
        icon = std::max(icon, status::root_light_index(root));
    }
    report_line(fmt::format("tray icon: {}", status::light_word(icon)));

    print_updates(words);
    // The exit code is 0 whatever state the roots are in; only the registry decides between 0 and
    // 2.
    return exit_success;
}

}  // namespace murla
