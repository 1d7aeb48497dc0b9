#pragma once
// The environment of the process, and where per-user application data lives.
//
// Contract:
// - environment_variable: the value of a variable; none when it is unset or cannot be read for
//   any reason (Windows: GetEnvironmentVariableW; a value that is not valid UTF-16 counts as
//   unset). An empty value is a value.
// - local_app_data: the folder for the current user's local application data, without "Murla".
//   Windows: "LOCALAPPDATA" when set and not empty. Linux: "XDG_DATA_HOME" when it is set to an
//   absolute path, else "HOME" (when set and not empty) joined with ".local/share"; else none.
//   Neither checks that the folder exists.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace murla::platform {

using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

std::optional<std::string> environment_variable(std::string_view name);

std::optional<std::filesystem::path> local_app_data(const EnvironmentLookup& lookup = environment_variable);

}  // namespace murla::platform
