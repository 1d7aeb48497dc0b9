/*
 * Builds the TrayModel, the texts and flags that tray_menu.cpp turns into a menu, from one hub
 * snapshot, the current time and a few values read outside the snapshot. A Build value carries the
 * snapshot, time, clock and each root's display name through the add_ steps. The conflicts,
 * deleted and recent lists are each gathered across all roots into a NewestFirst, which keeps only
 * the newest `tray_list_limit` entries and counts the rest. A kept entry records only a root index
 * and a position, and it is looked up again in the snapshot when its text is made.
 */
#include "tray/tray_model.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/dark_theme.h"
#include "platform/path_grammar.h"
#include "registry/text.h"
#include "status/explain.h"
#include "status/local_time.h"
#include "status/progress_words.h"
#include "update/update_files.h"

namespace murla::tray {
namespace {

constexpr std::string_view no_daemon_note = "no daemon is running to ask";
constexpr std::string_view asking_conflicts_note = "asking its daemon…";
constexpr std::string_view asking_deleted_note = "asking its daemon, which reads the server's history…";

// Up gives the up arrow, and any other direction the down arrow.
std::string_view arrow(daemon::Direction direction) { return direction == daemon::Direction::Up ? "↑" : "↓"; }

// What one build shares among its steps.
struct Build {
    // Borrowed from the caller, so a Build lives only within one `build_tray_model` call.
    const hub::HubSnapshot& snapshot;
    daemon::Time now;
    settings::Clock clock;
    // True for two or more roots, as set by `build_tray_model`.
    bool several = false;
    // Indexed like `snapshot.roots`.
    std::vector<std::string> names;  // each root's display name

    const std::vector<hub::RootState>& roots() const { return snapshot.roots; }

    std::string when(daemon::Time time) const { return status::format_local_time(time, now, clock); }

    // The place of an item for people: after the root's name and "/" when there are several roots.
    std::string place(std::size_t root, std::string_view relative) const {
        if (!several) return std::string(relative);
        // With several roots, root name "Work" and relative "a/b.txt" give "Work/a/b.txt".
        return fmt::format("{}/{}", names[root], relative);
    }

    std::string note(std::size_t root, std::string phrase) const {
        return status::status_phrase_helper(several, roots()[root].entry, std::move(phrase));
    }
};

const daemon::DaemonStatus* connected_status(const hub::RootState& root) {
    const auto* connected = std::get_if<hub::connection::Connected>(&root.connection);
    // Null for any root whose connection is not Connected. The callers below use that to skip such
    // roots or to note them.
    return connected ? &*connected->status : nullptr;
}

// The newest items of one of the limited lists, kept while the items are gathered: newest first
// by time, items of equal time in the order they were gathered; at most `tray_list_limit`.
// Keeps only the kept ones, so a busy hub costs no large sort.
class NewestFirst {
public:
    struct Entry {
        daemon::Time time = 0;
        std::uint64_t order = 0;  // place in the gathering
        std::size_t root = 0;
        std::size_t at = 0;  // place in the root's list
    };

    // The heap is ordered by `newer`, so its front is the oldest kept entry. If `tray_list_limit`
    // were 2, adding times 5, 9 and 7 would keep 5 and 9, then replace 5 with 7. `take` would give
    // 9 then 7, and `left_out` would be 1 plus any dropped items.
    void add(daemon::Time time, std::size_t root, std::size_t at) {
        const Entry entry{time, gathered_++, root, at};
        if (kept_.size() < tray_list_limit) {
            kept_.push_back(entry);
            std::push_heap(kept_.begin(), kept_.end(), newer);
        } else if (newer(entry, kept_.front())) {  // the front is the oldest kept
            std::pop_heap(kept_.begin(), kept_.end(), newer);
            kept_.back() = entry;
            std::push_heap(kept_.begin(), kept_.end(), newer);
        }
    }

    // The kept entries, newest first.
    std::vector<Entry> take() {
        std::sort_heap(kept_.begin(), kept_.end(), newer);
        // Moves the entries out, so it is meant to be called once, after `left_out`.
        return std::move(kept_);
    }

    // Counts items the hub listed no more (older than those it keeps).
    void count_dropped(std::uint64_t dropped) { dropped_ += dropped; }

    // How many were gathered but not kept, or dropped before.
    std::uint64_t left_out() const { return gathered_ - kept_.size() + dropped_; }

private:
    static bool newer(const Entry& a, const Entry& b) {
        // Newer time first; on equal times, the smaller gathering order first.
        return a.time != b.time ? a.time > b.time : a.order < b.order;
    }

    std::vector<Entry> kept_;
    std::uint64_t gathered_ = 0;
    std::uint64_t dropped_ = 0;
};

// Gathers each connected root's stored list, or a note for a root whose list cannot be shown.
template <class Item>
NewestFirst gather_list(const Build& build, std::optional<hub::FetchedList<Item>> hub::RootState::*list,
                        std::string_view asking_note, std::vector<std::string>& notes) {
    NewestFirst items;
    for (std::size_t i = 0; i < build.roots().size(); ++i) {
        const hub::RootState& root = build.roots()[i];
        // A member pointer, so one function serves both the conflicts and the deleted lists.
        const auto& fetched = root.*list;
        // Checks run in order: no daemon, not fetched yet, fetch failed. Each gives one note for
        // the root, and none of them adds items.
        if (connected_status(root) == nullptr) {
            notes.push_back(build.note(i, std::string(no_daemon_note)));
        } else if (!fetched) {
            notes.push_back(build.note(i, std::string(asking_note)));
        } else if (!fetched->result) {
            notes.push_back(build.note(i, fmt::format("cannot list them: {}", fetched->result.error())));
        } else {
            const hub::KeptList<Item>& listed = *fetched->result;
            for (std::size_t at = 0; at < listed.size(); ++at) items.add(listed[at].time, i, at);
            items.count_dropped(fetched->dropped);
        }
    }
    return items;
}

std::string tooltip_of(const std::vector<status::TrayRootEntry>& roots, status::Light light) {
    // With two roots, the tooltip reads "Murla: 2 roots, " followed by the overall light's word.
    if (roots.empty()) return "Murla: no roots on this device";
    if (roots.size() == 1) return fmt::format("Murla: {}", roots.front().label);
    return fmt::format("Murla: {} roots, {}", roots.size(), status::light_word(light));
}

void add_problems(const Build& build, TrayModel& model) {
    for (std::size_t i = 0; i < build.roots().size(); ++i) {
        const hub::RootState& root = build.roots()[i];
        for (status::ProblemView& problem : status::explain_root_state(root, build.now, build.clock)) {
            // Problems are kept in root order without sorting by time. The first `tray_list_limit`
            // are shown and the rest only counted.
            if (model.problems.size() < tray_list_limit) {
                model.problems.push_back(status::next_entry_text(std::move(problem), root.entry, build.several));
            } else {
                ++model.problems_more;
            }
        }
    }
}

void add_conflicts(const Build& build, TrayModel& model) {
    auto gathered = gather_list(build, &hub::RootState::conflicts, asking_conflicts_note, model.conflict_notes);
    // Read before `take`, which moves the kept entries out, after which `kept_.size()` would no
    // longer count them.
    model.conflicts_more = gathered.left_out();
    const auto items = gathered.take();
    model.conflicts.reserve(items.size());
    for (const auto& [time, order, root, at] : items) {
        // Indexes the same fetched list that `gather_list` read, through the root and position the
        // entry recorded.
        const daemon::OpenConflict& conflict = (*build.roots()[root].conflicts->result)[at];
        const std::string place = build.place(root, conflict.copy_display);
        model.conflicts.push_back({fmt::format("{}  {}  ·  from {}", build.when(time),
                                               registry::ellipsize_middle(place, registry::menu_place_limit),
                                               conflict.device_name),
                                   build.roots()[root].entry.root_id, conflict.seq});
    }
}

void add_deleted(const Build& build, TrayModel& model) {
    auto gathered = gather_list(build, &hub::RootState::deleted, asking_deleted_note, model.deleted_notes);
    model.deleted_more = gathered.left_out();
    const auto items = gathered.take();
    model.deleted.reserve(items.size());
    for (const auto& [time, order, root, at] : items) {
        const hub::DeletedItemRef item = (*build.roots()[root].deleted->result)[at];
        std::string relative(item.path);
        // A trailing slash marks a directory in its shown place.
        if (item.kind == daemon::ItemKind::Dir) relative += '/';
        const std::string place = build.place(root, relative);
        model.deleted.push_back(fmt::format("{}  {}  ·  {}, by {}", build.when(time),
                                            registry::ellipsize_middle(place, registry::menu_place_limit),
                                            status::describe_item_size(item), item.device_name));
    }
}

// The same changes as the window's Recent activity, by the same rule (status::change_listed), each
// showing the path its actions act on.
void add_recent(const Build& build, TrayModel& model) {
    // Unlike the other lists, roots without a daemon add no notes, and no "more" count is kept.
    NewestFirst gathered;
    for (std::size_t i = 0; i < build.roots().size(); ++i) {
        const daemon::DaemonStatus* status = connected_status(build.roots()[i]);
        if (status == nullptr) continue;
        for (std::size_t at = 0; at < status->recent.size(); ++at) {
            const daemon::Activity& activity = status->recent[at];
            if (status::change_listed(activity)) gathered.add(activity.time, i, at);
        }
    }
    const auto items = gathered.take();
    model.recent.reserve(items.size());
    for (const auto& [time, order, root, at] : items) {
        const daemon::Activity& activity = connected_status(build.roots()[root])->recent[at];
        const std::string_view relative = status::change_target(activity);
        const std::string& root_path = build.roots()[root].entry.path;
        std::string full = root_path;
        const auto names = platform::relative_names(relative);  // listed, so names below the root
        // If the relative path yields no names, `full` stays the root's own path.
        for (const std::string_view name : names.value_or(std::vector<std::string_view>{})) {
            full = platform::join_path(full, name);
        }
        model.recent.push_back({fmt::format("{}  {} {}  ·  {}", build.when(time), arrow(activity.direction),
                                            registry::ellipsize_middle(
                                                build.place(root, status::shown_change_path(relative)),
                                                registry::menu_place_limit),
                                            status::change_word(activity.change)),
                                root_path, std::move(full)});
    }
}

}  // namespace

TrayModelSources read_tray_model_sources() {
    TrayModelSources sources;
    sources.clock = settings::clock_setting();
    sources.dark_theme = platform::apps_use_dark_theme();
    Result<std::optional<update::Status>> state = update::read_updater_state();
    // The update offer is set only when the updater state was read and holds a status. A read
    // error leaves it unset.
    if (state && *state) sources.update_available = (*state)->available;
    return sources;
}

TrayModel build_tray_model(const hub::HubSnapshot& snapshot, daemon::Time now, const TrayModelSources& sources) {
    // Two or more roots turn on root-name prefixes in places and notes.
    Build build{snapshot, now, sources.clock, snapshot.roots.size() >= 2, {}};
    build.names.reserve(snapshot.roots.size());
    for (const hub::RootState& root : snapshot.roots) build.names.push_back(registry::root_display_name(root.entry));

    TrayModel model;
    model.light = status::overall_light(snapshot.roots);
    model.roots = status::build_tray_root_entries(snapshot.roots, now, sources.clock);
    model.tooltip = tooltip_of(model.roots, model.light);
    model.registry_problem = snapshot.registry_error;
    add_problems(build, model);
    add_conflicts(build, model);
    add_deleted(build, model);
    model.update_available = sources.update_available;
    add_recent(build, model);
    // Used by the recent submenu to choose its empty text.
    model.daemon_connected = std::any_of(snapshot.roots.begin(), snapshot.roots.end(),
                                         [](const hub::RootState& root) { return connected_status(root) != nullptr; });
    model.dark_theme = sources.dark_theme;
    return model;
}

TrayModel build_tray_model(const hub::HubSnapshot& snapshot, daemon::Time now) {
    // Reads the settings, theme and updater state afresh on each call.
    return build_tray_model(snapshot, now, read_tray_model_sources());
}

}  // namespace murla::tray
