/*
 * Builds the paths the file actions work on, each refusal a Result whose text names the path.
 * Plain form and readable text come from the platform and UTF-8 helpers. The conflict check only
 * tests the text through split_below_root and returns the path unchanged. resolve_change_path
 * finds the root in the process hub, then appends the relative path through join_inside_root.
 */
#include "files/change_paths.h"

#include <fmt/format.h>

#include "files/inside_root.h"
#include "files/process_hub.h"
#include "json/utf8.h"
#include "platform/nul_path.h"
#include "platform/path_grammar.h"

namespace murla::files {

std::string normalize_path(std::string_view path, platform::PathStyle style) {
    return platform::plain_path_form(path, style);
}

// NULs are made visible first, then the whole text is made valid UTF-8.
std::string path_text(std::string_view path) { return utf8::make_valid(platform::with_nul_shown(path)); }

std::string outside_root_text(std::string_view root, std::string_view path) {
    return fmt::format("the daemon named {} for a conflict, outside {}: nothing done", path_text(path), path_text(root));
}

Result<std::string> conflict_path_inside_root(std::string_view root, std::string_view path, platform::PathStyle style) {
    if (!split_below_root(root, path, style)) return fail(outside_root_text(root, path));
    return std::string(path);
}

Result<std::string> join_inside_root(std::string_view root, std::string_view relative, platform::PathStyle style) {
    const auto names = platform::relative_names(relative, style);
    if (!names) return fail(fmt::format("{} is not a path inside the root", platform::with_nul_shown(relative)));
    std::string full(root);
    // Names are appended in order; an empty list of names leaves the root itself as the result.
    for (const std::string_view name : *names) full = platform::join_path(full, name, style);
    return full;
}

Result<ChangePath> resolve_change_path(std::string_view root_id, std::string_view relative) {
    const auto root = hub::find_root_snapshot(process_hub(), root_id);
    if (!root) return fail("that root is no longer in the registry");
    auto full = join_inside_root(root->entry.path, relative);
    // A failed join keeps its own error text, which names the relative path.
    if (!full) return std::move(full).take_error();
    return ChangePath{root->entry.path, std::move(*full)};
}

}  // namespace murla::files
