#include "files/shell_actions.h"

#include <utility>

#include <fmt/format.h>

#include "files/change_paths.h"
#include "files/process_hub.h"
#include "json/utf8.h"
#include "desktop/clipboard.h"
#include "platform/file_metadata.h"
#include "platform/path_grammar.h"
#include "platform/shell.h"

namespace murla::files {
namespace {

// A folder that is really there, links followed; a link or junction that leads to a folder counts.
bool is_folder_followed(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::path(path), error);
}

}  // namespace

Result<void> shell_open(std::string_view target) { return platform::open_with_default_program(target); }

void shell_open_async(std::string_view target, std::function<void(Result<void>)> done) {
    platform::open_with_default_program_async(target, std::move(done));
}

Result<void> reveal_in_explorer(std::string_view path) { return platform::reveal_in_file_manager(path); }

Result<void> reveal_path_in_root(std::string_view root, std::string_view path) {
    if (platform::file_kind_no_follow(std::filesystem::path(path))) return reveal_in_explorer(path);
    // Gone: open the nearest folder of the root above it, the root itself included.
    for (auto parent = platform::parent_of_path(path); parent; parent = platform::parent_of_path(*parent)) {
        if (!platform::path_starts_with(*parent, root)) break;
        if (is_folder_followed(*parent)) return shell_open(*parent);
    }
    return fail(fmt::format("{} is not there, nor is the root's folder {}", utf8::make_valid(path),
                            utf8::make_valid(root)));
}

Result<void> set_clipboard_text(std::string_view text) { return platform::set_clipboard_text(text); }

void copy_path_to_clipboard(std::string_view path) {
    const std::string text = utf8::make_valid(normalize_path(path));
    if (auto copied = set_clipboard_text(text); !copied) hub::hub_post_notice(process_hub(), copied.error());
}

Result<void> show_change_blocking(std::string root_id, std::string relative) {
    auto change = resolve_change_path(root_id, relative);
    if (!change) return std::move(change).take_error();
    return reveal_path_in_root(change->root, change->full);
}

Result<std::string> copy_change_path_blocking(std::string root_id, std::string relative) {
    auto change = resolve_change_path(root_id, relative);
    if (!change) return std::move(change).take_error();
    std::string text = utf8::make_valid(normalize_path(change->full));
    if (auto copied = set_clipboard_text(text); !copied) return std::move(copied).take_error();
    return fmt::format("Copied {}", text);
}

}  // namespace murla::files
