#pragma once
// The running program file.

#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace murla::platform {

// The program file's own name, as a login item names it (Windows: "murla-tray.exe").
inline constexpr std::string_view program_file_name = "murla-tray";

// The full path of the running program file, as the system reported it the first time this
// process asked (Windows: the module file name of the process; Linux: /proc/self/exe); otherwise
// the system's error text. Start-up asks first thing, so the path stays the one the program
// started from when its file is later replaced or removed.
Result<std::filesystem::path> current_exe_path();

}  // namespace murla::platform
