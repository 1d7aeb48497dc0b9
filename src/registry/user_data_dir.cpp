/*
 * Finds the per-user folder from the environment. A non-empty MURLA_USER_DIR wins; otherwise it
 * uses a "Murla" folder under local application data. The registry is "roots.json" inside
 * whichever folder was found.
 */
#include "registry/user_data_dir.h"

namespace murla::registry {

std::optional<std::filesystem::path> user_data_dir(const platform::EnvironmentLookup& lookup) {
    // An empty variable is treated as unset and falls through.
    if (const auto own = lookup("MURLA_USER_DIR"); own && !own->empty()) return std::filesystem::path(*own);
    if (const auto base = platform::local_app_data(lookup)) return *base / "Murla";
    return std::nullopt;
}

std::optional<std::filesystem::path> registry_path(const platform::EnvironmentLookup& lookup) {
    if (const auto folder = user_data_dir(lookup)) return *folder / "roots.json";
    return std::nullopt;
}

}  // namespace murla::registry
