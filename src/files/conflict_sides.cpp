/*
 * Finds what kind of entry lies at each side of an open conflict right now, and whether the two
 * sides match. For one conflict, each side is asked of the OpenedRoot on its own. For a list,
 * every side is put into one path list so that a single kinds_of call can group the lookups by
 * folder.
 */
#include "files/conflict_sides.h"

#include <string>

namespace murla::files {
namespace {

std::optional<platform::FileKind> kind_of(const OpenedRoot& root, const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    return root.kind_of(*path);
}

}  // namespace

ConflictSides look_up_conflict_sides(const OpenedRoot& root, const daemon::OpenConflict& conflict) {
    return {kind_of(root, conflict.copy), kind_of(root, conflict.original)};
}

std::vector<ConflictSides> look_up_conflict_sides(const OpenedRoot& root,
                                                  const std::vector<daemon::OpenConflict>& conflicts) {
    std::vector<std::string_view> paths;
    paths.reserve(conflicts.size() * 2);
    // A side the conflict does not name is looked up as the empty path, which is never inside.
    for (const daemon::OpenConflict& conflict : conflicts) {
        paths.push_back(conflict.copy ? std::string_view(*conflict.copy) : std::string_view());
        paths.push_back(conflict.original ? std::string_view(*conflict.original) : std::string_view());
    }
    const auto kinds = root.kinds_of(paths);
    std::vector<ConflictSides> sides(conflicts.size());
    // Results keep input order, two per conflict, copy first: the conflict at i = 2 takes kinds[4]
    // as its copy and kinds[5] as its original.
    for (std::size_t i = 0; i < conflicts.size(); ++i) sides[i] = {kinds[2 * i], kinds[2 * i + 1]};
    return sides;
}

// A side with no kind fails the match, so two unnamed or unreachable sides never match.
bool sides_match(const ConflictSides& sides) { return sides.copy && sides.original && *sides.copy == *sides.original; }

bool conflict_sides_match(std::string_view root, const daemon::OpenConflict& conflict) {
    return sides_match(look_up_conflict_sides(OpenedRoot(root), conflict));
}

}  // namespace murla::files
