#include "files/conflict_sides.h"

#include <filesystem>
#include <string>

namespace murla::files {
namespace {

std::optional<platform::FileKind> kind_of(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    return platform::file_kind_no_follow(std::filesystem::path(*path));
}

}  // namespace

ConflictSides look_up_conflict_sides(const daemon::OpenConflict& conflict) {
    return {kind_of(conflict.copy), kind_of(conflict.original)};
}

bool sides_match(const ConflictSides& sides) { return sides.copy && sides.original && *sides.copy == *sides.original; }

bool conflict_sides_match(const daemon::OpenConflict& conflict) {
    return sides_match(look_up_conflict_sides(conflict));
}

}  // namespace murla::files
