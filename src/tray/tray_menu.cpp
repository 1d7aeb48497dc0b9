/*
 * Turns a TrayModel into the native tray menu through a MenuShell. Each group (settings, lists,
 * roots, status lines, quit) is first made as a vector of owned entries, and each submenu is
 * filled as it is made. `build_tray_menu` then reverses the groups and their entries and appends
 * them to a fresh menu, with a separator between non-empty groups. It also notes where the Recent
 * activity submenu lands. Every helper stops at the shell's first error and returns it, so entries
 * made so far are dropped with their vectors.
 */
#include "tray/tray_menu.h"

#include <functional>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "registry/text.h"
#include "tray/menu_ids.h"

namespace murla::tray {
namespace {

using desktop::MenuEntry;

constexpr std::string_view open_in_window = "Open in the window\u2026";

// The symbol that a submenu's id has, or none.
SubmenuIcon symbol_of(std::string_view id) {
    // An id with no glyph kind falls back to std::monostate.
    if (const auto symbol = menu_glyph_kind(id)) return *symbol;
    return std::monostate{};
}

// Places a freshly made entry at the end of `submenu`.
Result<void> add(MenuShell& shell, MenuEntry& submenu, Result<MenuEntryPtr> entry) {
    // A failed make is passed on as it is, without touching the submenu, so the caller sees the
    // making step's error.
    if (!entry) return std::move(entry).take_error();
    return shell.append_to_submenu(submenu, std::move(*entry));
}

// Keeps a freshly made entry in a group.
Result<void> keep(std::vector<MenuEntryPtr>& group, Result<MenuEntryPtr> entry) {
    if (!entry) return std::move(entry).take_error();
    group.push_back(std::move(*entry));
    return {};
}

// One of the three list submenus: the notes; the empty text when there is nothing at all; the
// lines; "And {} more"; a separator; the way to the window.
struct ListSubmenu {
    std::string_view id;
    std::string label;
    // A reference, so a ListSubmenu must not outlive the vector it names. Each one here is built
    // and used within one call.
    const std::vector<std::string>& notes;
    std::size_t line_count;
    // Called with each index from 0 below `line_count`, in order.
    std::function<Result<MenuEntryPtr>(std::size_t)> make_line;
    // Items beyond the shown lines. The "And {} more" note appears only when this is above 0.
    std::uint64_t more;
    // Shown only when there are neither notes nor lines.
    std::string empty_text;
    std::string_view open_id;
};

// Layout by example: 2 notes, 5 lines and `more` 0 give 2 note items, 5 line items, a separator
// and the open item, 9 entries in all.
Result<MenuEntryPtr> build_list_submenu(MenuShell& shell, const ListSubmenu& list) {
    auto made = make_submenu_with_icon(shell, list.id, list.label, symbol_of(list.id));
    if (!made) return made;
    // The entry is still owned by `made`, which is returned at the end. Items are appended into it
    // before it is placed anywhere.
    MenuEntry& submenu = **made;
    for (const std::string& note : list.notes) {
        // Notes are made with false, as the empty text and the "more" note are, while the open
        // item and the lines get true.
        if (auto added = add(shell, submenu, make_menu_item(shell, menu_ids::note, note, false)); !added) {
            return std::move(added).take_error();
        }
    }
    if (list.notes.empty() && list.line_count == 0) {
        if (auto added = add(shell, submenu, make_menu_item(shell, menu_ids::note, list.empty_text, false)); !added) {
            return std::move(added).take_error();
        }
    }
    for (std::size_t i = 0; i < list.line_count; ++i) {
        if (auto added = add(shell, submenu, list.make_line(i)); !added) return std::move(added).take_error();
    }
    if (list.more > 0) {
        auto added = add(shell, submenu, make_menu_item(shell, menu_ids::note, fmt::format("And {} more", list.more), false));
        if (!added) return std::move(added).take_error();
    }
    if (auto added = add(shell, submenu, make_separator(shell)); !added) return std::move(added).take_error();
    if (auto added = add(shell, submenu, make_menu_item(shell, list.open_id, open_in_window, true)); !added) {
        return std::move(added).take_error();
    }
    return made;
}

Result<MenuEntryPtr> build_recent_submenu(MenuShell& shell, const TrayModel& model, std::uint64_t generation) {
    auto made = make_recent_submenu(shell);
    if (!made) return made;
    MenuEntry& submenu = **made;
    for (std::size_t i = 0; i < model.recent.size(); ++i) {
        // Each line's id joins `generation` with the line's index in `model.recent`, the same
        // index order the model lists them in.
        auto line = make_menu_item_owned(shell, menu_ids::recent_line_id(generation, i), model.recent[i].label, true);
        if (auto added = add(shell, submenu, std::move(line)); !added) return std::move(added).take_error();
    }
    if (model.recent.empty()) {
        // Which empty text shows depends on whether any root's daemon was connected when the model
        // was built.
        const std::string_view text = model.daemon_connected ? "Nothing synced since the daemon started"
                                                             : "No daemon is running to ask";
        if (auto added = add(shell, submenu, make_menu_item(shell, menu_ids::recent_none, text, false)); !added) {
            return std::move(added).take_error();
        }
    }
    return made;
}

Result<void> add_settings_group(MenuShell& shell, const TrayModel& model, std::vector<MenuEntryPtr>& group) {
    // Settings is kept first. The update offer follows only when the model names an available
    // version.
    if (auto kept = keep(group, make_menu_item(shell, menu_ids::settings, "Settings\u2026", true)); !kept) return kept;
    if (model.update_available) {
        const std::string label = fmt::format("Murla {} is available\u2026", *model.update_available);
        if (auto kept = keep(group, make_menu_item(shell, menu_ids::update, label, true)); !kept) return kept;
    }
    return {};
}

Result<void> add_list_group(MenuShell& shell, const TrayModel& model, std::uint64_t generation,
                            std::vector<MenuEntryPtr>& group) {
    // Recent must stay the first entry of this group, because `build_tray_menu` takes
    // `groups[1].front()` as the recent submenu when it finds the submenu's position.
    if (auto kept = keep(group, build_recent_submenu(shell, model, generation)); !kept) return kept;

    // The line maker captures `shell` and `model` by reference. It is called only inside
    // `build_list_submenu`, during this call.
    const ListSubmenu deleted{menu_ids::menu_deleted,
                              "Recently deleted",
                              model.deleted_notes,
                              model.deleted.size(),
                              [&](std::size_t i) { return make_menu_item(shell, menu_ids::deleted, model.deleted[i], true); },
                              model.deleted_more,
                              fmt::format("Nothing deleted in the last {} days", deleted_days_listed),
                              menu_ids::open_deleted};
    if (auto kept = keep(group, build_list_submenu(shell, deleted)); !kept) return kept;

    const ListSubmenu problems{menu_ids::menu_problems,
                               problems_menu_label(model.problems.size() + model.problems_more),
                               model.problem_notes,
                               model.problems.size(),
                               [&](std::size_t i) { return make_menu_item(shell, menu_ids::problems, model.problems[i], true); },
                               model.problems_more,
                               "No problems",
                               menu_ids::open_problems};
    if (auto kept = keep(group, build_list_submenu(shell, problems)); !kept) return kept;

    // Conflicts is kept last, so after reversal it stands first among the lists.
    return keep(group, build_conflicts_submenu(shell, conflicts_menu_label(model.conflicts.size() + model.conflicts_more),
                                               model.conflicts, model.conflict_notes, model.conflicts_more));
}

Result<void> add_root_group(MenuShell& shell, const TrayModel& model, std::vector<MenuEntryPtr>& group) {
    // With a single root, its actions sit directly in the top-level group, without a submenu.
    if (model.roots.size() == 1) {
        auto actions = add_root_menu_items(shell, model.roots.front());
        if (!actions) return std::move(actions).take_error();
        for (MenuEntryPtr& action : *actions) group.push_back(std::move(action));
        return {};
    }
    for (const status::TrayRootEntry& root : model.roots) {
        // Shortened in its middle, so that roots whose long names begin alike stay told apart.
        const std::string name = registry::ellipsize_middle(root.name, registry::menu_label_limit);
        // The submenu id is the root id appended as a tail to `menu_ids::root`, and its icon is
        // the root's light.
        auto made = make_submenu_with_icon(shell, menu_ids::with_tail(menu_ids::root, root.root_id), name, root.light);
        if (!made) return std::move(made).take_error();
        auto actions = add_root_menu_items(shell, root);
        if (!actions) return std::move(actions).take_error();
        for (MenuEntryPtr& action : *actions) {
            if (auto placed = shell.append_to_submenu(**made, std::move(action)); !placed) return placed;
        }
        // The submenu moves into the group only after all its actions are placed in it.
        group.push_back(std::move(*made));
    }
    return {};
}

Result<void> add_status_group(MenuShell& shell, const TrayModel& model, std::vector<MenuEntryPtr>& group) {
    // The registry problem line, when there is one, comes before the per-root status lines. It
    // therefore ends up below them once the groups are reversed.
    if (model.registry_problem) {
        if (auto kept = keep(group, make_red_dot_item(shell, *model.registry_problem)); !kept) return kept;
    }
    for (const status::TrayRootEntry& root : model.roots) {
        if (auto kept = keep(group, make_status_line_item(shell, root)); !kept) return kept;
    }
    return {};
}

}  // namespace

std::string conflicts_menu_label(std::uint64_t count) {
    // A count of 0 gives the bare label, without "(0)".
    return count == 0 ? std::string("Conflicts") : fmt::format("Conflicts ({})", count);
}

std::string problems_menu_label(std::uint64_t count) {
    return count == 0 ? std::string("Problems") : fmt::format("Problems ({})", count);
}

Result<std::vector<MenuEntryPtr>> add_root_menu_items(MenuShell& shell, const status::TrayRootEntry& root) {
    std::vector<MenuEntryPtr> actions;
    const std::string& id = root.root_id;
    // Each action's id has the root id as its tail, so a click names both the action and the root.
    if (auto kept = keep(actions, make_menu_item_owned(shell, menu_ids::with_tail(menu_ids::sync, id), "Sync now", root.connected)); !kept) {
        return std::move(kept).take_error();
    }
    // A paused root offers Resume, any other root offers Pause. Either is enabled only while the
    // root is connected.
    auto hold = root.paused ? make_menu_item_owned(shell, menu_ids::with_tail(menu_ids::resume, id), "Resume", root.connected)
                            : make_menu_item_owned(shell, menu_ids::with_tail(menu_ids::pause, id), "Pause", root.connected);
    if (auto kept = keep(actions, std::move(hold)); !kept) return std::move(kept).take_error();
    // "Open folder" is always enabled, and "Open in browser" only when the root has a server.
    if (auto kept = keep(actions, make_menu_item_owned(shell, menu_ids::with_tail(menu_ids::folder, id), "Open folder", true)); !kept) {
        return std::move(kept).take_error();
    }
    if (auto kept = keep(actions, make_menu_item_owned(shell, menu_ids::with_tail(menu_ids::web, id), "Open in browser", root.has_server)); !kept) {
        return std::move(kept).take_error();
    }
    return actions;
}

Result<MenuEntryPtr> build_conflicts_submenu(MenuShell& shell, std::string_view label,
                                             const std::vector<ConflictLine>& lines,
                                             const std::vector<std::string>& notes, std::uint64_t more) {
    const ListSubmenu conflicts{menu_ids::menu_conflicts,
                                std::string(label),
                                notes,
                                lines.size(),
                                [&](std::size_t i) {
                                    return make_menu_item_owned(
                                        shell, menu_ids::conflict_line_id(lines[i].root_id, lines[i].seq),
                                        lines[i].label, true);
                                },
                                more,
                                "No conflict waits for you",
                                menu_ids::open_conflicts};
    return build_list_submenu(shell, conflicts);
}

Result<TrayMenu> build_tray_menu(MenuShell& shell, const TrayModel& model, std::uint64_t generation) {
    // The theme is stored before any entry is made, so it already holds the model's theme while
    // the entries below are created.
    DARK_MENU_ICONS.exchange(model.dark_theme);

    // Top to bottom as the model reads: settings, lists, roots, status lines, quit.
    std::array<std::vector<MenuEntryPtr>, 5> groups;
    if (auto made = add_settings_group(shell, model, groups[0]); !made) return std::move(made).take_error();
    if (auto made = add_list_group(shell, model, generation, groups[1]); !made) return std::move(made).take_error();
    // Taken before the entries move into the menu. Moving the owning pointer keeps the address, so
    // the comparison at placement still matches.
    const MenuEntry* recent = groups[1].front().get();
    if (auto made = add_root_group(shell, model, groups[2]); !made) return std::move(made).take_error();
    if (auto made = add_status_group(shell, model, groups[3]); !made) return std::move(made).take_error();
    if (auto kept = keep(groups[4], make_menu_item(shell, menu_ids::quit, "Quit Murla Tray", true)); !kept) {
        return std::move(kept).take_error();
    }

    // The menu itself is made only after every entry succeeded. An earlier failure therefore never
    // creates it.
    auto made_menu = shell.make_menu();
    if (!made_menu) return std::move(made_menu).take_error();
    // 0 is a placeholder until the recent submenu is placed below.
    TrayMenu built{std::move(*made_menu), 0};
    // After reversal, the quit group comes first, and the settings group `[Settings, Update]`
    // becomes `[Update, Settings]` at the bottom.
    reverse_menu_groups(groups);
    std::size_t position = 0;
    bool first_group = true;
    for (std::vector<MenuEntryPtr>& group : groups) {
        // An empty group gets no separator. For example, the status group is empty with no
        // registry problem and no roots.
        if (group.empty()) continue;
        if (!first_group) {
            auto separator = make_separator(shell);
            if (!separator) return std::move(separator).take_error();
            if (auto placed = shell.append(*built.menu, std::move(*separator)); !placed) {
                return std::move(placed).take_error();
            }
            // Separators count toward positions.
            ++position;
        }
        first_group = false;
        for (MenuEntryPtr& entry : group) {
            if (entry.get() == recent) built.recent_position = position;
            if (auto placed = shell.append(*built.menu, std::move(entry)); !placed) return std::move(placed).take_error();
            ++position;
        }
    }
    return built;
}

}  // namespace murla::tray
