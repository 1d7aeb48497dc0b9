#pragma once
// Opening a target with its default program, and showing a file in the file manager.
//
// Contract:
// - open_with_default_program: a path or a web address ("scheme:..."). Windows: ShellExecuteW
//   with no owner window, the verb "open", the target, no parameters, no working folder,
//   SW_SHOWNORMAL; a returned value of 32 or less is the failure, "Windows could not open {}:
//   error {}" with that value. Linux: GIO, g_app_info_launch_default_for_uri with the target as
//   it is when it is a URI, else the path made into a file:// URI (g_filename_to_uri; a relative
//   path is taken from the current folder); the failure is "the desktop could not open {}: {}"
//   with GIO's message. Never a shell command line. Nothing waits for the started program.
// - open_folder: hands a folder to the desktop as a folder, never as a text the desktop may read
//   as an address: the path must be absolute (else "{} is not an absolute path") and hold no NUL.
//   Windows: ShellExecuteW with the verb "explore" on the path, failing as above. Linux: the
//   path made into a file:// URI (g_filename_to_uri), launched with the desktop's default
//   program for folders (the content type "inode/directory"), whatever the path names by then;
//   without one, "the desktop could not open {}: no program opens folders".
// - open_web_address: only what `is_web_address` accepts (web_address.h), else `not_a_web_address`.
//   Windows: ShellExecuteW with the verb "open". Linux: g_app_info_launch_default_for_uri.
// - reveal_in_file_manager: selects the item in the file manager. Windows: starts "explorer.exe"
//   with the one argument /select,"<path>" appended verbatim; a failure to start is "cannot start
//   Explorer: {}" with the system's error text; the process is not waited for. Linux: the
//   freedesktop call org.freedesktop.FileManager1.ShowItems on the session bus with the item's
//   file:// URI; when no program serves that name (or there is no session bus) the item's folder
//   is opened with open_with_default_program instead and its failure is the answer; a file manager
//   that does not answer within 10 s is "the file manager did not answer within 10 s"; any other
//   refusal of the call is "cannot start the file manager: {}" with the bus's message.

#include <string_view>

#include "platform/result.h"

namespace murla::platform {

Result<void> open_with_default_program(std::string_view target);

Result<void> open_folder(std::string_view path);

Result<void> open_web_address(std::string_view address);

Result<void> reveal_in_file_manager(std::string_view path);

// Whether the target is a URI ("scheme:" with a scheme of a letter and then letters, digits, '+',
// '-' or '.', at least two characters long so that "C:" is a drive) rather than a path.
bool looks_like_uri(std::string_view target);

}  // namespace murla::platform
