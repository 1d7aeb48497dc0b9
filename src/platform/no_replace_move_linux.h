#pragma once
// Linux: the moves that never replace a target, relative to two folder descriptors (AT_FDCWD for
// paths as they are). Shared by the path forms (trash.h) and the folder forms (root_folder.h).

#include <string>

#include "platform/result.h"

namespace murla::platform {

// renameat2(RENAME_NOREPLACE); on EINVAL or ENOSYS, link_then_unlink.
Result<void> rename_no_replace_at(int from_dir, const std::string& from, int to_dir, const std::string& to);

// A file or link linked to the target (never replacing it) and unlinked from its place; a folder
// fails with EINVAL.
Result<void> link_then_unlink_at(int from_dir, const std::string& from, int to_dir, const std::string& to);

}  // namespace murla::platform
