#include "status/root_views.h"

#include <fmt/format.h>

#include <limits>
#include <utility>
#include <variant>

#include "files/conflict_sides.h"
#include "hub/kept_recent.h"
#include "platform/path_grammar.h"
#include "registry/text.h"
#include "status/local_time.h"

namespace murla::status {
namespace {

const daemon::DaemonStatus* connected_status(const hub::RootState& root) {
    const auto* connected = std::get_if<hub::connection::Connected>(&root.connection);
    return connected ? &*connected->status : nullptr;
}

// A stored time as Unix seconds, held at the top of the signed range.
daemon::Time as_time(std::uint64_t seconds) {
    constexpr auto top = static_cast<std::uint64_t>(std::numeric_limits<daemon::Time>::max());
    return static_cast<daemon::Time>(seconds > top ? top : seconds);
}

bool is_gone(const hub::RootState& root) {
    if (std::holds_alternative<hub::connection::Connecting>(root.connection)) return false;
    if (std::holds_alternative<hub::connection::Connected>(root.connection)) return false;
    return explain_registry_problem(root).has_value();
}

ActivityView activity_view(const daemon::Activity& activity, LocalTimeWriter& when) {
    std::optional<std::string_view> to;
    if (activity.to) to = *activity.to;
    std::optional<std::string> shown;
    if (!shown_as_written(activity.path) || (activity.to && !shown_as_written(*activity.to))) {
        shown = shown_change_path(activity.path);
        if (activity.to) *shown += " → " + shown_change_path(*activity.to);
    }
    return {activity.time, activity.direction, activity.change, activity.path, to, when(activity.time), std::move(shown)};
}

// The positions of the newest `page_recent_limit` listed changes, in the daemon's order, and how
// many listed ones are left out.
std::pair<std::vector<std::size_t>, std::size_t> newest_listed(const std::vector<daemon::Activity>& recent) {
    std::vector<std::size_t> listed;
    listed.reserve(recent.size());
    for (std::size_t i = 0; i < recent.size(); ++i) {
        if (change_listed(recent[i])) listed.push_back(i);
    }
    std::vector<std::size_t> kept =
        hub::newest_positions_by(listed, page_recent_limit, [&](std::size_t i) { return recent[i].time; });
    for (std::size_t& at : kept) at = listed[at];
    const std::size_t left_out = listed.size() - kept.size();
    return {std::move(kept), left_out};
}

ConflictView conflict_view(const daemon::OpenConflict& conflict, const files::ConflictSides& sides,
                           LocalTimeWriter& when) {
    ConflictView view;
    view.seq = conflict.seq;
    view.time = conflict.time;
    view.device_name = conflict.device_name;
    view.copy_display = conflict.copy_display;
    view.original_display = conflict.original_display;
    view.when = when(conflict.time);
    view.copy_here = sides.copy.has_value();
    view.original_here = sides.original.has_value();
    view.can_swap = files::sides_match(sides);
    return view;
}

// The newest `page_conflicts_limit` conflicts, in the daemon's order. Only these are looked up on
// the disk.
std::optional<ConflictsView> conflicts_view(const hub::RootState& root, LocalTimeWriter& when) {
    if (!root.conflicts) return std::nullopt;
    ConflictsView view;
    view.at = root.conflicts->at;
    view.at_when = when(as_time(view.at));
    const auto& result = root.conflicts->result;
    if (!result) {
        view.error = result.error();
        return view;
    }
    const std::vector<daemon::OpenConflict>& listed = *result;
    view.more = root.conflicts->dropped;
    if (listed.empty()) return view;
    const std::vector<std::size_t> kept = hub::newest_positions(listed, page_conflicts_limit);
    view.more = listed.size() - kept.size() + root.conflicts->dropped;
    std::vector<daemon::OpenConflict> carried;
    if (kept.size() < listed.size()) {
        carried.reserve(kept.size());
        for (const std::size_t i : kept) carried.push_back(listed[i]);
    }
    const std::vector<daemon::OpenConflict>& shown = kept.size() < listed.size() ? carried : listed;
    // The root's folder is opened once for all its conflicts, and each folder in it read once.
    const auto sides = files::look_up_conflict_sides(files::OpenedRoot(root.entry.path), shown);
    view.open.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) view.open.push_back(conflict_view(shown[i], sides[i], when));
    return view;
}

RootView root_view(const hub::RootState& root, daemon::Time now, settings::Clock clock, LocalTimeWriter& when) {
    RootView view;
    view.root_id = root.entry.root_id;
    view.name = registry::root_display_name(root.entry);
    view.path = root.entry.path;
    view.server = registry::address_text(root_server(root));
    view.light = root_light_index(root);
    view.light_word = light_word(view.light);
    view.headline = root_status_line(root, now, clock);
    if (const auto* connected = std::get_if<hub::connection::Connected>(&root.connection)) {
        const daemon::DaemonStatus& status = *connected->status;
        view.up = true;
        view.paused_by_you = status.paused_since.has_value();
        view.version = status.version;
        const auto [kept, left_out] = newest_listed(status.recent);
        view.recent.reserve(kept.size());
        for (const std::size_t i : kept) view.recent.push_back(activity_view(status.recent[i], when));
        // Counted from what the daemon reported, of which the hub keeps only the newest.
        view.recent_more = left_out + connected->recent_dropped;
        view.daemon_status = connected->status;
    }
    view.gone = is_gone(root);
    view.problems = explain_root_state(root, now, clock);
    view.conflicts = conflicts_view(root, when);
    return view;
}

TrayRootEntry tray_root_entry(const hub::RootState& root, daemon::Time now, settings::Clock clock) {
    TrayRootEntry entry;
    entry.root_id = root.entry.root_id;
    entry.name = registry::root_display_name(root.entry);
    entry.label = registry::named_menu_line(entry.name, root_status_line(root, now, clock));
    const daemon::DaemonStatus* status = connected_status(root);
    entry.connected = status != nullptr;
    entry.paused = status != nullptr && status->paused_since.has_value();
    entry.has_server = !root_server(root).empty();
    entry.light = root_light_index(root);
    return entry;
}

}  // namespace

std::string root_server(const hub::RootState& root) {
    if (!root.entry.server.empty()) return root.entry.server;
    const daemon::DaemonStatus* status = connected_status(root);
    return status != nullptr ? status->server : std::string();
}

bool change_listed(const daemon::Activity& activity) {
    const auto inside = [](std::string_view relative) {
        const auto shape = platform::relative_shape(relative);
        return shape && shape->names_some;
    };
    return inside(activity.path) && (!activity.to || inside(*activity.to));
}

std::string_view change_target(const daemon::Activity& activity) {
    if (activity.change == daemon::ChangeKind::Moved && activity.to) return *activity.to;
    return activity.path;
}

bool shown_as_written(std::string_view relative) {
    if (!registry::is_printable_ascii(relative)) return false;
    const auto shape = platform::relative_shape(relative);
    return shape && shape->as_written;
}

std::string shown_change_path(std::string_view relative) {
    // Most paths show as they are written.
    if (shown_as_written(relative)) return std::string(relative);
    std::string joined;
    if (const auto names = platform::relative_names(relative)) {
        for (const std::string_view name : *names) {
            if (!joined.empty()) joined += '/';
            joined += name;
        }
    }
    return registry::controls_shown(joined);
}

std::vector<RootView> build_root_views(const std::vector<hub::RootState>& roots, daemon::Time now,
                                       settings::Clock clock) {
    std::vector<RootView> views;
    views.reserve(roots.size());
    LocalTimeWriter when(now, clock);
    for (const hub::RootState& root : roots) views.push_back(root_view(root, now, clock, when));
    return views;
}

std::vector<RootView> build_root_views(const std::vector<hub::RootState>& roots, daemon::Time now) {
    return build_root_views(roots, now, settings::clock_setting());
}

std::vector<TrayRootEntry> build_tray_root_entries(const std::vector<hub::RootState>& roots, daemon::Time now,
                                                   settings::Clock clock) {
    std::vector<TrayRootEntry> entries;
    entries.reserve(roots.size());
    for (const hub::RootState& root : roots) entries.push_back(tray_root_entry(root, now, clock));
    return entries;
}

std::vector<TrayRootEntry> build_tray_root_entries(const std::vector<hub::RootState>& roots, daemon::Time now) {
    return build_tray_root_entries(roots, now, settings::clock_setting());
}

}  // namespace murla::status
