#pragma once
// Paths inside a root as the file actions reach them: split at the root's folder as text, then
// found on disk from the root's folder with every link resolved, right before each look or action.
// A name inside a root can be a link to anywhere (a sync peer can make one), so the text of a path
// alone never says where it leads.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_metadata.h"
#include "platform/paths.h"
#include "platform/result.h"
#include "platform/root_folder.h"

namespace murla::files {

// A path strictly inside a root: the names of its folders below the root's folder, and its own.
struct PathBelowRoot {
    std::vector<std::string> folders;
    std::string name;
};

// The path split below the root, both compared in plain form; none when the path is not
// absolute, not strictly inside the root, has a ".." component, or holds a NUL.
std::optional<PathBelowRoot> split_below_root(std::string_view root, std::string_view path,
                                              platform::PathStyle style = platform::native_path_style);

// A root's folder, opened once (its links followed) to reach any number of paths below it.
class OpenedRoot {
public:
    explicit OpenedRoot(std::string_view root);

    const std::string& root() const { return root_; }

    // The folder that holds the path, reached from the root's folder; `Failed` with the reason
    // when the root's folder cannot be opened.
    platform::ReachedFolder folder_of(const PathBelowRoot& path) const;
    // The folder named by these names below the root (none: the root's folder itself).
    platform::ReachedFolder folder(const std::vector<std::string>& names) const;

    // The kind of what is at the path now, a final link not followed; none when the path is not
    // inside the root as text, when a folder on its way leads out of the root, or when nothing
    // is there.
    std::optional<platform::FileKind> kind_of(std::string_view path) const;
    // `kind_of` for many paths, in order: each folder is reached once, and its names are looked
    // up together (platform::kinds_in).
    std::vector<std::optional<platform::FileKind>> kinds_of(const std::vector<std::string_view>& paths) const;
    // `kind_of` that tells a lookup that failed (the system's error text: a folder on the way
    // cannot be searched, say) from nothing there (none). A path not inside the root as text, or
    // whose folder leads out of it, has nothing there.
    Result<std::optional<platform::FileKind>> look_up(std::string_view path) const;

private:
    std::string root_;
    Result<platform::Folder> folder_;
    bool root_missing_ = false;  // the root's folder could not be opened, as nothing is there
};

}  // namespace murla::files
