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

bool sides_match(const ConflictSides& sides) { return sides.copy && sides.original && *sides.copy == *sides.original; }

bool conflict_sides_match(std::string_view root, const daemon::OpenConflict& conflict) {
    return sides_match(look_up_conflict_sides(OpenedRoot(root), conflict));
}

}  // namespace murla::files
