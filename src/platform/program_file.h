#pragma once
// The running program file.

#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace murla::platform {

// The program file's own name, as a login item names it (Windows: "murla-tray.exe").
inline constexpr std::string_view program_file_name = "murla-tray";

// The full path of the running program file, as the system reports it (Windows: the module file
// name of the process; Linux: /proc/self/exe); otherwise the system's error text.
Result<std::filesystem::path> current_exe_path();

}  // namespace murla::platform
