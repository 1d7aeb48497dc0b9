#include "platform/environment.h"

#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace murla::platform {
namespace {

EnvironmentLookup environment(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        const auto found = variables.find(std::string(name));
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

TEST(LocalAppData, IsXdgDataHomeWhenAbsoluteElseUnderHome) {
    struct Case {
        std::map<std::string, std::string> variables;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {{{"XDG_DATA_HOME", "/data"}, {"HOME", "/home/u"}}, "/data"},
        {{{"XDG_DATA_HOME", "data"}, {"HOME", "/home/u"}}, "/home/u/.local/share"},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share"},
        {{{"HOME", "/home/u"}}, "/home/u/.local/share"},
        {{{"XDG_DATA_HOME", "/data"}}, "/data"},
        {{{"HOME", ""}}, std::nullopt},
        {{{"XDG_DATA_HOME", "data"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = local_app_data(environment(c.variables));
        EXPECT_EQ(found ? std::optional<std::string>(found->string()) : std::nullopt, c.expected);
    }
}

TEST(EnvironmentVariable, ReadsTheProcessEnvironment) {
    ::setenv("MURLA_TEST_VARIABLE", "", 1);
    EXPECT_EQ(environment_variable("MURLA_TEST_VARIABLE"), std::optional<std::string>(""));
    ::setenv("MURLA_TEST_VARIABLE", "a b", 1);
    EXPECT_EQ(environment_variable("MURLA_TEST_VARIABLE"), std::optional<std::string>("a b"));
    ::unsetenv("MURLA_TEST_VARIABLE");
    EXPECT_EQ(environment_variable("MURLA_TEST_VARIABLE"), std::nullopt);
}

}  // namespace
}  // namespace murla::platform
