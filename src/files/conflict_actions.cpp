#include "files/conflict_actions.h"

#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "files/change_paths.h"
#include "files/shell_actions.h"
#include "hub/ask_lists.h"
#include "json/utf8.h"
#include "files/inside_root.h"
#include "platform/path_grammar.h"
#include "platform/root_folder.h"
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

// One version of a conflict: where the daemon says it lies on this device, if it names a place,
// and how the words for people name it.
struct Version {
    const std::optional<std::string>& path;
    std::string what;                 // "the copy", "the original"
    std::optional<std::string> name;  // its name for people, when there is one

    // "the copy, notes (conflict).txt", or "the version it competes with" for an original with
    // neither a place nor a name.
    std::string named() const { return name ? fmt::format("{}, {}", what, *name) : what; }
    // The same as the subject of a sentence, its name set off by commas.
    std::string subject() const { return name ? named() + "," : named(); }
};

Version copy_version(const daemon::OpenConflict& conflict) { return {conflict.copy, "the copy", conflict.copy_display}; }

// The original as a person knows it: its name for people (valid UTF-8, as every text a daemon
// sends), else its path in plain form.
Version original_version(const daemon::OpenConflict& conflict) {
    if (conflict.original_display) return {conflict.original, "the original", conflict.original_display};
    if (conflict.original) {
        return {conflict.original, "the original", utf8::make_valid(normalize_path(*conflict.original))};
    }
    return {conflict.original, "the version it competes with", std::nullopt};
}

// A version as the disk holds it now: its kind when something is there.
struct Found {
    bool named = false;  // the daemon names a place for it
    std::optional<platform::FileKind> kind;

    bool here() const { return kind.has_value(); }
};

// Looks the version up right now, a final link not followed; a lookup that fails for another
// reason than "not there" names the version and the system's reason.
Result<Found> look_at(const OpenedRoot& root, const Version& version) {
    if (!version.path) return Found{};
    auto kind = root.look_up(*version.path);
    if (!kind) return fail(fmt::format("cannot look at {}: {}", version.named(), kind.error()));
    return Found{true, *kind};
}

// "the copy, notes (conflict).txt, is no longer on this device" for a version gone since the
// daemon listed it; "... is not on this device" for one it names no place for.
std::string not_here(const Version& version, const Found& found) {
    return fmt::format("{} is {} on this device", version.subject(), found.named ? "no longer" : "not");
}

Result<std::string> show(const OpenedRoot& root, const daemon::OpenConflict& conflict) {
    for (const Version& version : {copy_version(conflict), original_version(conflict)}) {
        auto found = look_at(root, version);
        if (!found) return std::move(found).take_error();
        if (!found->here()) continue;
        if (auto shown = reveal_in_explorer(*version.path); !shown) return std::move(shown).take_error();
        return std::string();
    }
    return fail(copy_not_here(conflict));
}

// Opens the versions that are there, the original first; a failure to open one stops there. The
// answer names a version that is not there.
Result<std::string> open_both(const OpenedRoot& root, const daemon::OpenConflict& conflict) {
    const Version versions[] = {original_version(conflict), copy_version(conflict)};
    Found found[2];
    for (int i = 0; i < 2; ++i) {
        auto looked = look_at(root, versions[i]);
        if (!looked) return std::move(looked).take_error();
        found[i] = *looked;
    }
    std::optional<std::string> missing;
    const Version* opened = nullptr;  // the last one opened
    for (int i = 0; i < 2; ++i) {
        if (!found[i].here()) {
            missing = not_here(versions[i], found[i]);
            continue;
        }
        if (auto open = shell_open(*versions[i].path); !open) {
            // Gone between the look and the opening: that is the reason, not the desktop's words.
            auto again = look_at(root, versions[i]);
            if (!again || again->here()) return std::move(open).take_error();
            missing = not_here(versions[i], *again);
            continue;
        }
        opened = &versions[i];
    }
    if (opened == nullptr) return fail(neither_here(conflict));
    if (!missing) return std::string();
    return fmt::format("{}, so only {} was opened", *missing, opened->what);
}

// A side of a conflict and the folder that holds it, reached inside the root now.
struct ReachedSide {
    PathBelowRoot below;
    platform::ReachedFolder folder;
};

// A side whose folder leads out of the root is refused. Any other failure to reach the folder is
// left to the step that needs it.
Result<ReachedSide> reach_side(const OpenedRoot& root, std::string_view path) {
    auto below = split_below_root(root.root(), path);
    if (!below) return fail(outside_root_text(root.root(), path));
    platform::ReachedFolder reached = root.folder_of(*below);
    if (reached.reach == platform::Reach::Outside) return fail(outside_root_text(root.root(), path));
    return ReachedSide{std::move(*below), std::move(reached)};
}

// Moves one side to the Trash, its folder checked right before: reached inside the root, and
// still the folder that the path names, so that the Trash takes what was checked.
Result<void> trash_side(const OpenedRoot& root, std::string_view path) {
    auto side = reach_side(root, path);
    if (!side) return std::move(side).take_error();
    if (side->folder.reach == platform::Reach::Failed) {
        return fail(fmt::format("cannot move {} to the Trash: {}", path_text(path), side->folder.error));
    }
    const auto folder = platform::parent_of_path(path);
    if (!folder || !platform::same_folder(side->folder.folder, *folder)) {
        return fail(outside_root_text(root.root(), path));
    }
    return move_to_recycle_bin(path);
}

Result<std::string> keep_original(const OpenedRoot& root, const daemon::OpenConflict& conflict) {
    if (!conflict.copy) return fail(copy_not_here(conflict));
    const Version copy = copy_version(conflict);
    auto found = look_at(root, copy);
    if (!found) return std::move(found).take_error();
    if (!found->here()) return fail(not_here(copy, *found) + ": nothing was moved");
    if (auto moved = trash_side(root, *conflict.copy); !moved) return std::move(moved).take_error();
    return fmt::format("{} is in the Trash; the original stays", conflict.copy_display);
}

// The copy takes the original's name, both folders reached inside the root right before.
Result<void> rename_copy(const OpenedRoot& root, const std::string& copy, const std::string& original) {
    auto from = reach_side(root, copy);
    if (!from) return std::move(from).take_error();
    auto to = reach_side(root, original);
    if (!to) return std::move(to).take_error();
    if (from->folder.reach == platform::Reach::Failed) return fail(from->folder.error);
    if (to->folder.reach == platform::Reach::Failed) return fail(to->folder.error);
    return platform::move_no_replace_in(from->folder.folder, from->below.name, to->folder.folder, to->below.name);
}

Result<std::string> keep_copy(const OpenedRoot& root, const daemon::OpenConflict& conflict) {
    if (!conflict.copy || !conflict.original) {
        return fail("both versions must be on this device to put one in the other's place");
    }
    const Version copy = copy_version(conflict);
    const Version original = original_version(conflict);
    auto copy_found = look_at(root, copy);
    if (!copy_found) return std::move(copy_found).take_error();
    auto original_found = look_at(root, original);
    if (!original_found) return std::move(original_found).take_error();
    // A version that went from the disk since the daemon listed it is the reason, not its kind.
    if (!copy_found->here()) {
        return fail(not_here(copy, *copy_found) + ", so it cannot take the original's place: nothing was moved");
    }
    if (!original_found->here()) {
        return fail(not_here(original, *original_found) + ", so the copy cannot take its place: nothing was moved");
    }
    if (copy_found->kind != original_found->kind) {
        return fail(
            "the two are not of one kind, so one cannot take the other's place: open both, and move them by hand");
    }
    if (auto moved = trash_side(root, *conflict.original); !moved) return std::move(moved).take_error();
    run_keep_copy_hook();
    if (auto renamed = rename_copy(root, *conflict.copy, *conflict.original); !renamed) {
        return fail(trash_rename_error(*conflict.copy, renamed.error()));
    }
    return fmt::format("The copy is now {}, and the original is in the Trash",
                       utf8::make_valid(normalize_path(*conflict.original)));
}

// Both paths the daemon gave must lie inside the root, as text and on disk with their links
// resolved, before anything is done with either.
Result<void> check_inside(const OpenedRoot& root, const daemon::OpenConflict& conflict) {
    for (const auto* side : {&conflict.copy, &conflict.original}) {
        if (!*side) continue;
        if (auto inside = conflict_path_inside_root(root.root(), **side); !inside) return std::move(inside).take_error();
    }
    for (const auto* side : {&conflict.copy, &conflict.original}) {
        if (!*side) continue;
        if (auto reached = reach_side(root, **side); !reached) return std::move(reached).take_error();
    }
    return {};
}

// Whether the conflict shows what the person saw: its names, when and where its copy was made. A
// daemon's texts are valid UTF-8, cut as they were for the page, so the page sends them back byte
// for byte.
bool shows(const daemon::OpenConflict& conflict, const ShownConflict& shown) {
    return conflict.copy_display == shown.copy_display && conflict.original_display == shown.original_display &&
           conflict.time == shown.time && conflict.device_name == shown.device_name;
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
                                     ConflictChoice choice, const std::optional<ShownConflict>& shown,
                                     const daemon::RequestTiming& timing) {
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
    if (shown && !shows(*conflict, *shown)) return fail(conflict_changed_text);
    const OpenedRoot opened(root->entry.path);
    if (auto inside = check_inside(opened, *conflict); !inside) return std::move(inside).take_error();
    switch (choice) {
        case ConflictChoice::Show: return show(opened, *conflict);
        case ConflictChoice::OpenBoth: return open_both(opened, *conflict);
        case ConflictChoice::KeepOriginal: return keep_original(opened, *conflict);
        case ConflictChoice::KeepCopy: return keep_copy(opened, *conflict);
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
    if (auto reached = reach_side(OpenedRoot(root->entry.path), *path); !reached) return std::move(reached).take_error();
    return reveal_path_in_root(root->entry.path, *path);
}

Result<void> move_to_recycle_bin(std::string_view path) {
    if (auto moved = platform::move_to_trash(path); !moved) {
        return fail(fmt::format("cannot move {} to the Trash: {}", path_text(path), moved.error()));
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
