#include "registry/user_data_dir.h"

#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace murla::registry {
namespace {

platform::EnvironmentLookup environment(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        const auto found = variables.find(std::string(name));
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

std::optional<std::string> text(const std::optional<std::filesystem::path>& path) {
    return path ? std::optional<std::string>(path->string()) : std::nullopt;
}

TEST(UserDataDir, IsMurlaUserDirElseLocalAppDataJoinedWithMurla) {
    struct Case {
        std::map<std::string, std::string> variables;
        std::optional<std::string> folder;
        std::optional<std::string> registry;
    };
    const Case cases[] = {
        {{{"MURLA_USER_DIR", "/srv/tray-test"}, {"HOME", "/home/u"}}, "/srv/tray-test", "/srv/tray-test/roots.json"},
        {{{"MURLA_USER_DIR", "rel//x/../y/"}}, "rel//x/../y/", "rel//x/../y/roots.json"},
        {{{"MURLA_USER_DIR", "  "}}, "  ", "  /roots.json"},
        {{{"MURLA_USER_DIR", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/Murla", "/home/u/.local/share/Murla/roots.json"},
        {{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}}, "/data/Murla", "/data/Murla/roots.json"},
        {{{"MURLA_USER_DIR", ""}, {"HOME", ""}}, std::nullopt, std::nullopt},
        {{}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(user_data_dir(environment(c.variables))), c.folder);
        EXPECT_EQ(text(registry_path(environment(c.variables))), c.registry);
    }
}

TEST(UserDataDir, ReadsTheProcessEnvironmentByDefault) {
    ::setenv("MURLA_USER_DIR", "/srv/from-env", 1);
    EXPECT_EQ(text(user_data_dir()), "/srv/from-env");
    EXPECT_EQ(text(registry_path()), "/srv/from-env/roots.json");
    ::unsetenv("MURLA_USER_DIR");
}

}  // namespace
}  // namespace murla::registry
