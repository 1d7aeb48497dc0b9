/*
 * Hands paths, web addresses and texts to the desktop and the clipboard, and checks some paths
 * first. open_folder opens a path only when it is absolute and names a folder at that moment,
 * links followed. reveal_path_in_root splits a path below its root and asks an OpenedRoot whether
 * it is still there; if not, it walks up to the nearest folder reachable inside the root. The two
 * change bodies turn a root id and a relative path into full paths, then reuse these actions.
 */
#include "files/shell_actions.h"

#include <utility>

#include <fmt/format.h>

#include "files/change_paths.h"
#include "files/inside_root.h"
#include "files/process_hub.h"
#include "desktop/clipboard.h"
#include "json/utf8.h"
#include "platform/file_metadata.h"
#include "platform/nul_path.h"
#include "platform/path_grammar.h"
#include "platform/root_folder.h"
#include "platform/shell.h"

namespace murla::files {

Result<void> shell_open(std::string_view target) { return platform::open_with_default_program(target); }

Result<void> open_folder(std::string_view path) {
    // A NUL is refused before any other check, with its own message.
    if (platform::holds_nul(path)) return fail(platform::holds_nul_text(path));
    if (!platform::path_is_absolute(path)) return fail(fmt::format("{} is not an absolute path", path_text(path)));
    // Looked at right before the desktop gets it.
    const std::optional<platform::FileKind> kind = platform::file_kind_followed(std::filesystem::path(path));
    if (!kind) return fail(fmt::format("the folder {} is not there", path_text(path)));
    if (*kind != platform::FileKind::Folder) return fail(fmt::format("{} is not a folder", path_text(path)));
    return platform::open_folder(path);
}

Result<void> open_web_address(std::string_view address) { return platform::open_web_address(address); }

Result<void> reveal_in_explorer(std::string_view path) { return platform::reveal_in_file_manager(path); }

Result<void> reveal_path_in_root(std::string_view root, std::string_view path) {
    // A root is found by its whole path, never below wherever the tray runs.
    if (!platform::path_is_absolute(root)) return fail(fmt::format("{} is not an absolute path", path_text(root)));
    // Root and path are compared in plain form. names is none when the path is not below the root.
    // An empty list is handled as the root itself.
    const std::string plain_root = normalize_path(root);
    auto names = platform::names_below(normalize_path(path), plain_root);
    if (!names || platform::holds_nul(root)) {
        return fail(fmt::format("{} is not a path inside the root", path_text(path)));
    }
    const OpenedRoot opened(root);
    if (!names->empty()) {
        const std::string name = std::move(names->back());
        names->pop_back();
        const platform::ReachedFolder folder = opened.folder(*names);
        // Something is there, even a broken link, in a folder inside the root.
        if (folder.reach == platform::Reach::Inside && platform::kind_in(folder.folder, name)) {
            return reveal_in_explorer(path);
        }
    } else if (opened.folder({}).reach == platform::Reach::Inside) {
        return reveal_in_explorer(path);
    }
    // Gone: open the nearest folder of the root above it, the root itself included; a folder that
    // leads out of the root is passed over.
    for (;;) {
        // Walks up one name a step. For root/a/b/c.txt with c.txt gone, it tries root/a/b, then
        // root/a, then the root, and opens the first one that reaches inside the root.
        if (opened.folder(*names).reach == platform::Reach::Inside) {
            // The folder text is built from the root as given, not its plain form, and open_folder
            // looks at it once more as it opens it.
            std::string folder(root);
            for (const std::string& name : *names) folder = platform::join_path(folder, name);
            return open_folder(folder);
        }
        if (names->empty()) break;
        names->pop_back();
    }
    // Reached only when not even the root's own folder can be reached inside it.
    return fail(fmt::format("{} is not there, nor is the root's folder {}", path_text(path), path_text(root)));
}

Result<void> set_clipboard_text(std::string_view text) { return desktop::set_clipboard_text(text); }

void copy_path_to_clipboard(std::string_view path) {
    // The path is normalised first and then made valid UTF-8, so the clipboard gets valid text.
    const std::string text = utf8::make_valid(normalize_path(path));
    // There is no caller to return a failure to, so it goes to the hub as a notice.
    if (auto copied = set_clipboard_text(text); !copied) hub::hub_post_notice(process_hub(), copied.error());
}

Result<void> show_change_blocking(std::string root_id, std::string relative) {
    auto change = resolve_change_path(root_id, relative);
    // A root id or relative path that does not resolve fails with resolve_change_path's own error.
    if (!change) return std::move(change).take_error();
    return reveal_path_in_root(change->root, change->full);
}

Result<std::string> copy_change_path_blocking(std::string root_id, std::string relative) {
    auto change = resolve_change_path(root_id, relative);
    if (!change) return std::move(change).take_error();
    std::string text = utf8::make_valid(normalize_path(change->full));
    // This is the same text copy_path_to_clipboard would put there, but a failure returns to the
    // page instead of the hub.
    if (auto copied = set_clipboard_text(text); !copied) return std::move(copied).take_error();
    return fmt::format("Copied {}", text);
}

}  // namespace murla::files
