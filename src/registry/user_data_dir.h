#pragma once
// Where the tray's per-user files live, and where the registry of roots is.

#include <filesystem>
#include <optional>

#include "platform/environment.h"

namespace murla::registry {

// "MURLA_USER_DIR" when it is set and not empty, taken as it is (not joined, not normalised);
// otherwise the user's local application data folder joined with "Murla"; otherwise none. The
// folder is neither checked nor created here.
std::optional<std::filesystem::path> user_data_dir(
    const platform::EnvironmentLookup& lookup = platform::environment_variable);

// The user data directory joined with "roots.json"; none exactly when there is no directory.
std::optional<std::filesystem::path> registry_path(
    const platform::EnvironmentLookup& lookup = platform::environment_variable);

}  // namespace murla::registry
