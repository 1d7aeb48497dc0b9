#include "files/conflict_actions.h"

#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "files/change_paths.h"
#include "files/conflict_sides.h"
#include "files/shell_actions.h"
#include "hub/ask_lists.h"
#include "json/utf8.h"
#include "platform/trash.h"

namespace murla::files {
namespace {

std::mutex hook_mutex;
std::function<void()>& keep_copy_hook() {
    static auto* hook = new std::function<void()>();
    return *hook;
}

void run_keep_copy_hook() {
    std::function<void()> hook;
    {
        std::lock_guard lock(hook_mutex);
        hook = keep_copy_hook();
    }
    if (hook) hook();
}

std::string copy_not_here(const daemon::OpenConflict& conflict) {
    return fmt::format("the copy, {}, is not on this device: deal with it on one that has it", conflict.copy_display);
}

std::string neither_here(const daemon::OpenConflict& conflict) {
    return fmt::format(
        "neither the copy, {}, nor the version it competes with is on this device: deal with it on one that has it",
        conflict.copy_display);
}

Result<std::string> show(const daemon::OpenConflict& conflict) {
    const auto& path = conflict.copy ? conflict.copy : conflict.original;
    if (!path) return fail(copy_not_here(conflict));
    if (auto shown = reveal_in_explorer(*path); !shown) return std::move(shown).take_error();
    return std::string();
}

Result<std::string> open_both(const daemon::OpenConflict& conflict) {
    // With nothing to open, saying so beats answering as if both had opened.
    if (!conflict.copy && !conflict.original) return fail(neither_here(conflict));
    for (const auto* side : {&conflict.original, &conflict.copy}) {
        if (!*side) continue;
        if (auto opened = shell_open(**side); !opened) return std::move(opened).take_error();
    }
    return std::string();
}

Result<std::string> keep_original(const daemon::OpenConflict& conflict) {
    if (!conflict.copy) return fail(copy_not_here(conflict));
    if (auto moved = move_to_recycle_bin(*conflict.copy); !moved) return std::move(moved).take_error();
    return fmt::format("{} is in the Trash; the original stays", conflict.copy_display);
}

Result<std::string> keep_copy(const daemon::OpenConflict& conflict) {
    if (!conflict.copy || !conflict.original) {
        return fail("both versions must be on this device to put one in the other's place");
    }
    if (!conflict_sides_match(conflict)) {
        return fail(
            "the two are not of one kind, so one cannot take the other's place: open both, and move them by hand");
    }
    if (auto moved = move_to_recycle_bin(*conflict.original); !moved) return std::move(moved).take_error();
    run_keep_copy_hook();
    if (auto renamed = move_file_no_replace(*conflict.copy, *conflict.original); !renamed) {
        return fail(trash_rename_error(*conflict.copy, renamed.error()));
    }
    return fmt::format("The copy is now {}, and the original is in the Trash",
                       utf8::make_valid(normalize_path(*conflict.original)));
}

// Both paths the daemon gave must lie inside the root before anything is done with either.
Result<void> check_inside(std::string_view root, const daemon::OpenConflict& conflict) {
    for (const auto* side : {&conflict.copy, &conflict.original}) {
        if (!*side) continue;
        if (auto inside = conflict_path_inside_root(root, **side); !inside) return std::move(inside).take_error();
    }
    return {};
}

}  // namespace

std::optional<ConflictChoice> conflict_choice_from_text(std::string_view text) {
    if (text == "show") return ConflictChoice::Show;
    if (text == "open_both") return ConflictChoice::OpenBoth;
    if (text == "keep_original") return ConflictChoice::KeepOriginal;
    if (text == "keep_copy") return ConflictChoice::KeepCopy;
    return std::nullopt;
}

Result<std::string> resolve_conflict(hub::Hub& hub, std::string_view root_id, std::uint64_t seq,
                                     ConflictChoice choice, const daemon::RequestTiming& timing) {
    const auto root = hub::find_root_snapshot(hub, root_id);
    if (!root) return fail("that root is no longer in the registry");
    auto open = hub::ask_open_conflicts(hub, root_id, timing);
    if (!open) return std::move(open).take_error();
    const daemon::OpenConflict* conflict = nullptr;
    for (const auto& listed : *open) {
        if (listed.seq == seq) {
            conflict = &listed;
            break;
        }
    }
    if (!conflict) return fail("that conflict is no longer open: it was dealt with meanwhile");
    if (auto inside = check_inside(root->entry.path, *conflict); !inside) return std::move(inside).take_error();
    switch (choice) {
        case ConflictChoice::Show: return show(*conflict);
        case ConflictChoice::OpenBoth: return open_both(*conflict);
        case ConflictChoice::KeepOriginal: return keep_original(*conflict);
        case ConflictChoice::KeepCopy: return keep_copy(*conflict);
    }
    return fail("no such action");
}

Result<void> show_listed_conflict(hub::Hub& hub, std::string_view root_id, std::uint64_t seq) {
    const auto root = hub::find_root_snapshot(hub, root_id);
    if (!root) return fail("that root is no longer in the registry");
    const daemon::OpenConflict* conflict = nullptr;
    if (root->conflicts && root->conflicts->result) {
        for (const auto& listed : *root->conflicts->result) {
            if (listed.seq == seq) {
                conflict = &listed;
                break;
            }
        }
    }
    if (!conflict) return fail("that conflict is no longer listed: it was dealt with meanwhile");
    const auto& path = conflict->copy ? conflict->copy : conflict->original;
    if (!path) return fail(neither_here(*conflict));
    if (auto inside = conflict_path_inside_root(root->entry.path, *path); !inside) {
        return std::move(inside).take_error();
    }
    return reveal_path_in_root(root->entry.path, *path);
}

Result<void> move_to_recycle_bin(std::string_view path) {
    if (auto moved = platform::move_to_trash(path); !moved) {
        return fail(fmt::format("cannot move {} to the Trash: {}", utf8::make_valid(path), moved.error()));
    }
    return {};
}

Result<void> move_file_no_replace(std::string_view source, std::string_view target) {
    return platform::move_no_replace(source, target);
}

std::string trash_rename_error(std::string_view copy, std::string_view error) {
    return fmt::format("the original is in the Trash, but the copy could not take its name ({}): it is still at {}",
                       error, utf8::make_valid(normalize_path(copy)));
}

void set_keep_copy_test_hook(std::function<void()> hook) {
    std::lock_guard lock(hook_mutex);
    keep_copy_hook() = std::move(hook);
}

}  // namespace murla::files
