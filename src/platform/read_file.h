#pragma once
// Reading a small file whole.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/result.h"

namespace murla::platform {

// The file's bytes; none when the file or its folder does not exist; otherwise the system's
// error text ("{strerror} (os error N)"), also for a folder of that name.
Result<std::optional<std::string>> read_file_if_present(const std::filesystem::path& path);

}  // namespace murla::platform
