#pragma once
// The root-id file: a root folder F holds its root's id in F/.murla/root-id, the same text as the
// registry's "root_id" and the daemon's pipe name. White space around it does not count.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace murla::registry {

// The id in the folder's root-id file with Unicode White_Space trimmed from both ends (it may be
// empty); or the error of the read: the system's error text for a missing or unreadable file, or
// "the file is not valid UTF-8" for a file that is not UTF-8.
Result<std::string> read_root_id(const std::filesystem::path& folder);

// The text without the characters of the Unicode White_Space property at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace murla::registry
