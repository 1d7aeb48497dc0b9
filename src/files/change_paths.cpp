#include "files/change_paths.h"

namespace murla::files {

std::string normalize_path(std::string_view path, platform::PathStyle) { return std::string(path); }

Result<std::string> conflict_path_inside_root(std::string_view, std::string_view, platform::PathStyle) {
    return fail("not built yet");
}

Result<std::string> join_inside_root(std::string_view, std::string_view, platform::PathStyle) {
    return fail("not built yet");
}

Result<ChangePath> resolve_change_path(std::string_view, std::string_view) { return fail("not built yet"); }

}  // namespace murla::files
