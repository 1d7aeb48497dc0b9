/*
 * Reads the Linux process environment directly; local_app_data takes its lookup as a parameter, so
 * any source of variables can drive it.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace murla::platform {

std::optional<std::string> environment_variable(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::filesystem::path> local_app_data(const EnvironmentLookup& lookup) {
    // A relative or empty XDG_DATA_HOME is passed over: with HOME=/home/u the result is
    // /home/u/.local/share.
    if (const auto data_home = lookup("XDG_DATA_HOME"); data_home && data_home->starts_with('/'))
        return std::filesystem::path(*data_home);
    if (const auto home = lookup("HOME"); home && !home->empty())
        return std::filesystem::path(*home) / ".local" / "share";
    return std::nullopt;
}

}  // namespace murla::platform
