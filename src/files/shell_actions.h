#pragma once
// The small actions through which the tray reaches a person's files and the desktop: open with
// the default program, show in the file manager, show a path of a root (or the nearest folder of
// the root still there), put a text on the clipboard, and the two page bodies on one recent change.
//
// Each blocks its caller while the desktop works; they run on worker threads.

#include <string>
#include <string_view>

#include "platform/result.h"

namespace murla::files {

// Opens a path or web address with its default program.
Result<void> shell_open(std::string_view target);

// Opens a folder in the file manager: only an absolute path that names a folder right now, its
// links followed as a root's folder is reached ("{} is not an absolute path", "the folder {} is
// not there", "{} is not a folder"). The folder goes to the desktop as a folder, never as a text
// it may read as an address.
Result<void> open_folder(std::string_view path);

// Opens a web address in the browser: only an http or https address without blanks or control
// characters ("not a web address: {}", the password masked).
Result<void> open_web_address(std::string_view address);

// Selects the path in the file manager ("cannot start the file manager: {}", or the folder
// fallback's failure on Linux).
Result<void> reveal_in_explorer(std::string_view path);

// Shows the path when something is there (even a broken link); else opens the nearest folder of
// the root above it; else "{} is not there, nor is the root's folder {}".
Result<void> reveal_path_in_root(std::string_view root, std::string_view path);

// Puts the text on the clipboard ("cannot {} the clipboard: {}"). Never on the main thread.
Result<void> set_clipboard_text(std::string_view text);

// Puts the plain form of the path on the clipboard; a failure becomes the hub's notice.
void copy_path_to_clipboard(std::string_view path);

// The bodies of the page commands `show_change` and `copy_change_path`.
Result<void> show_change_blocking(std::string root_id, std::string relative);
// "Copied {}" with the text put on the clipboard.
Result<std::string> copy_change_path_blocking(std::string root_id, std::string relative);

}  // namespace murla::files
