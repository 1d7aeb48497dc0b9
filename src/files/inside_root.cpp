/*
 * Splits a path into the folder names below a root and its last name, and looks such paths up in a
 * root folder opened once at construction. OpenedRoot keeps either that opened folder or the
 * failure to open it, along with whether nothing is at the root path. folder() reaches subfolders
 * from the opened root. look_up and kinds_of turn a path that is outside, unreachable or missing
 * into no kind rather than an error. kinds_of groups its paths by their folder list, so each
 * folder is reached only once.
 */
#include "files/inside_root.h"

#include <map>
#include <utility>

#include "platform/nul_path.h"
#include "platform/path_grammar.h"

namespace murla::files {

std::optional<PathBelowRoot> split_below_root(std::string_view root, std::string_view path, platform::PathStyle style) {
    // A NUL in either the path or the root refuses the path before any comparison.
    if (platform::holds_nul(path) || platform::holds_nul(root)) return std::nullopt;
    std::optional<std::vector<std::string>> names;
    if (style == platform::PathStyle::Posix) {
        // The plain form of a POSIX path is the path itself; a ".." anywhere refuses the path.
        if (!path.starts_with('/')) return std::nullopt;
        names = platform::names_below(path, root, style);
    } else {
        // Other styles must be absolute with no '..' step, and both sides are compared in plain
        // form, so an extended-length path and its ordinary form split alike.
        if (!platform::path_is_absolute(path, style) || platform::path_has_parent_step(path, style)) return std::nullopt;
        names = platform::names_below(platform::plain_path_form(path, style), platform::plain_path_form(root, style),
                                      style);
    }
    // An empty list refuses the root itself, which is not strictly inside; names a, b, c give name
    // "c" and folders a, b.
    if (!names || names->empty()) return std::nullopt;
    PathBelowRoot below;
    below.name = std::move(names->back());
    names->pop_back();
    below.folders = std::move(*names);
    return below;
}

OpenedRoot::OpenedRoot(std::string_view root)
    : root_(root), folder_(platform::open_root_folder(root)), root_missing_(!folder_ && platform::nothing_at(root)) {}

platform::ReachedFolder OpenedRoot::folder(const std::vector<std::string>& names) const {
    if (!folder_) {
        platform::ReachedFolder failed;
        failed.error = folder_.error();
        failed.missing = root_missing_;
        return failed;
    }
    return platform::reach_folder(*folder_, names);
}

platform::ReachedFolder OpenedRoot::folder_of(const PathBelowRoot& path) const { return folder(path.folders); }

std::optional<platform::FileKind> OpenedRoot::kind_of(std::string_view path) const {
    Result<std::optional<platform::FileKind>> kind = look_up(path);
    return kind ? *kind : std::nullopt;
}

Result<std::optional<platform::FileKind>> OpenedRoot::look_up(std::string_view path) const {
    const auto below = split_below_root(root_, path);
    if (!below) return std::optional<platform::FileKind>();
    const platform::ReachedFolder reached = folder_of(*below);
    switch (reached.reach) {
        case platform::Reach::Inside: return platform::look_up_in(reached.folder, below->name);
        case platform::Reach::Outside: return std::optional<platform::FileKind>();
        case platform::Reach::Failed: break;
    }
    // A failure marked missing gives no kind, as for a path that is not there; any other failure
    // is returned as an error.
    if (reached.missing) return std::optional<platform::FileKind>();
    return fail(reached.error);
}

std::vector<std::optional<platform::FileKind>> OpenedRoot::kinds_of(const std::vector<std::string_view>& paths) const {
    std::vector<std::optional<platform::FileKind>> kinds(paths.size());
    std::vector<std::optional<PathBelowRoot>> split;
    split.reserve(paths.size());
    // The paths by the folder that holds them.
    std::map<std::vector<std::string>, std::vector<std::size_t>> by_folder;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        split.push_back(split_below_root(root_, paths[i]));
        if (split.back()) by_folder[split.back()->folders].push_back(i);
    }
    for (const auto& [folders, indices] : by_folder) {
        const platform::ReachedFolder reached = folder(folders);
        // Paths in a folder that leads outside or cannot be reached keep the empty kind that every
        // entry starts with.
        if (reached.reach != platform::Reach::Inside) continue;
        std::vector<std::string_view> names;
        names.reserve(indices.size());
        for (const std::size_t i : indices) names.push_back(split[i]->name);
        const auto found = platform::kinds_in(reached.folder, names);
        for (std::size_t k = 0; k < indices.size(); ++k) kinds[indices[k]] = found[k];
    }
    return kinds;
}

}  // namespace murla::files
