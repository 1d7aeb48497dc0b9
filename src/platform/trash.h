#pragma once
// Moving a file or folder to the Trash (the Recycle Bin on Windows), where a person can restore
// it, and moving a file to a new name without ever replacing what is there.
//
// Contract:
// - move_to_trash: Windows: the shell's file operation to the Recycle Bin (undo allowed, no
//   confirmation, no UI). Linux: the freedesktop Trash through g_file_trash (the file keeps a
//   ".trashinfo" naming its original path). A file system without a trash is a failure with
//   GIO's message: nothing is ever deleted instead. The failure is the platform's own text.
// - move_no_replace: Windows: MoveFileExW with no flags (an existing target is not replaced, a
//   move to another volume is refused). Linux: renameat2 with RENAME_NOREPLACE; where the file
//   system refuses the flag, a file (or link) is linked to the target and then unlinked from its
//   place, and a folder fails. Never a plain rename, which would replace a target that appeared
//   meanwhile. The failure is the system's error text ("{text} (os error N)").

#include <string_view>

#include "platform/result.h"

namespace murla::platform {

Result<void> move_to_trash(std::string_view path);

Result<void> move_no_replace(std::string_view source, std::string_view target);

// Linux: the way of move_no_replace where the file system refuses RENAME_NOREPLACE: a file or
// link is linked to the target (refused when the target exists) and unlinked from its place; a
// folder fails with the refusal of the flag (EINVAL).
Result<void> move_by_link(std::string_view source, std::string_view target);

}  // namespace murla::platform
