#include "files/change_paths.h"

#include <fmt/format.h>

#include "files/process_hub.h"
#include "json/utf8.h"
#include "platform/path_grammar.h"

namespace murla::files {

std::string normalize_path(std::string_view path, platform::PathStyle style) {
    return platform::plain_path_form(path, style);
}

Result<std::string> conflict_path_inside_root(std::string_view root, std::string_view path, platform::PathStyle style) {
    const std::string plain_path = normalize_path(path, style);
    const std::string plain_root = normalize_path(root, style);
    const bool inside = platform::path_is_absolute(path, style) &&
                        platform::path_starts_with(plain_path, plain_root, style) &&
                        !platform::path_has_parent_step(path, style) &&
                        !platform::path_starts_with(plain_root, plain_path, style);
    if (!inside) {
        return fail(fmt::format("the daemon named {} for a conflict, outside {}: nothing done", utf8::make_valid(path),
                                utf8::make_valid(root)));
    }
    return std::string(path);
}

Result<std::string> join_inside_root(std::string_view root, std::string_view relative, platform::PathStyle style) {
    const auto names = platform::relative_names(relative, style);
    if (!names) return fail(fmt::format("{} is not a path inside the root", relative));
    std::string full(root);
    for (const std::string_view name : *names) full = platform::join_path(full, name, style);
    return full;
}

Result<ChangePath> resolve_change_path(std::string_view root_id, std::string_view relative) {
    const auto root = hub::find_root_snapshot(process_hub(), root_id);
    if (!root) return fail("that root is no longer in the registry");
    auto full = join_inside_root(root->entry.path, relative);
    if (!full) return std::move(full).take_error();
    return ChangePath{root->entry.path, std::move(*full)};
}

}  // namespace murla::files
