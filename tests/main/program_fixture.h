#pragma once
// A fixture for running the built program: a temporary folder that holds the user data directory
// ("data"), a home ("home") and an XDG config folder ("config"), and an environment made from
// scratch that points there, with LC_ALL=C and a fixed time zone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "main/child_process.h"
#include "murla_version.h"
#include "support/temp_folder.h"

namespace murla::testing {

// Central European time with its daylight saving rule, written out so that it needs no tzdata:
// UTC+1 in winter, UTC+2 from the last Sunday of March to the last Sunday of October.
inline constexpr std::string_view test_time_zone = "CET-1CEST,M3.5.0,M10.5.0/3";

inline std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

class ProgramTest : public ::testing::Test {
protected:
    TempFolder temp;
    const std::filesystem::path data = temp / "data";

    // The environment of every run; tests change it before running.
    std::map<std::string, std::optional<std::string>> env = {
        {"LC_ALL", "C"},
        {"TZ", std::string(test_time_zone)},
        {"MURLA_USER_DIR", data.string()},
        {"HOME", (temp / "home").string()},
        {"XDG_CONFIG_HOME", (temp / "config").string()},
        {"PATH", "/usr/bin:/bin"},
    };

    ChildProcess::Options options(std::vector<std::string> args) const {
        ChildProcess::Options out;
        out.args = std::move(args);
        for (const auto& [name, value] : env) {
            if (value) out.env.push_back(name + "=" + *value);
        }
        // The sanitizers' settings reach the program as they reach the tests.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) out.env.push_back(std::string(name) + "=" + value);
        }
        return out;
    }

    ChildProcess::Ended run(std::vector<std::string> args) const { return run_program(options(std::move(args))); }

    // The text with the temporary folder as "{temp}" and the program's version (the project's, as
    // the build gives it) as "{version}" after "tray ".
    std::string placeholders(std::string text) const {
        text = replace_all(std::move(text), "tray " + std::string(tray_version), "tray {version}");
        return replace_all(std::move(text), temp.path().string(), "{temp}");
    }

    // The names of the files in the user data directory; none when it does not exist.
    std::optional<std::vector<std::string>> data_files() const {
        if (!std::filesystem::exists(data)) return std::nullopt;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(data)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

}  // namespace murla::testing
