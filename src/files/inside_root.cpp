#include "files/inside_root.h"

#include <utility>

#include "platform/nul_path.h"
#include "platform/path_grammar.h"

namespace murla::files {

std::optional<PathBelowRoot> split_below_root(std::string_view root, std::string_view path, platform::PathStyle style) {
    if (platform::holds_nul(path) || platform::holds_nul(root)) return std::nullopt;
    if (!platform::path_is_absolute(path, style)) return std::nullopt;
    if (platform::path_has_parent_step(path, style)) return std::nullopt;
    auto names = platform::names_below(platform::plain_path_form(path, style), platform::plain_path_form(root, style),
                                       style);
    if (!names || names->empty()) return std::nullopt;
    PathBelowRoot below;
    below.name = std::move(names->back());
    names->pop_back();
    below.folders = std::move(*names);
    return below;
}

OpenedRoot::OpenedRoot(std::string_view root) : root_(root), folder_(platform::open_root_folder(root)) {}

platform::ReachedFolder OpenedRoot::folder(const std::vector<std::string>& names) const {
    if (!folder_) {
        platform::ReachedFolder failed;
        failed.error = folder_.error();
        return failed;
    }
    return platform::reach_folder(*folder_, names);
}

platform::ReachedFolder OpenedRoot::folder_of(const PathBelowRoot& path) const { return folder(path.folders); }

std::optional<platform::FileKind> OpenedRoot::kind_of(std::string_view path) const {
    const auto below = split_below_root(root_, path);
    if (!below) return std::nullopt;
    const platform::ReachedFolder reached = folder_of(*below);
    if (reached.reach != platform::Reach::Inside) return std::nullopt;
    return platform::kind_in(reached.folder, below->name);
}

}  // namespace murla::files
