#pragma once
// The two versions of an open conflict as they lie on this device: whether each is here, and
// whether the copy could take the original's place (both of one kind: both links, both folders,
// or both files). Paths are looked up without following a final symbolic link, so a dangling
// link is there, and a link to a folder is not a folder. A version counts as here only when its
// folders, every link resolved, lie inside the root's folder (inside_root.h).

#include <optional>
#include <string_view>
#include <vector>

#include "daemon/records.h"
#include "files/inside_root.h"
#include "platform/file_metadata.h"

namespace murla::files {

// The kind of each side found on disk at this moment; none for a side the conflict does not
// name, that is not inside the root, or whose metadata cannot be read.
struct ConflictSides {
    std::optional<platform::FileKind> copy;
    std::optional<platform::FileKind> original;
};

ConflictSides look_up_conflict_sides(const OpenedRoot& root, const daemon::OpenConflict& conflict);
// The same for a root's whole list, in order, each folder read once.
std::vector<ConflictSides> look_up_conflict_sides(const OpenedRoot& root,
                                                  const std::vector<daemon::OpenConflict>& conflicts);

// Both sides are here and of one kind.
bool sides_match(const ConflictSides& sides);

// The two looked up now in the root: true when both are here and of one kind; false in every
// other case.
bool conflict_sides_match(std::string_view root, const daemon::OpenConflict& conflict);

}  // namespace murla::files
