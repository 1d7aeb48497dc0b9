#pragma once
// The registry paths that "Open folder" refuses, from the window and the menu alike, each with the
// refusal: texts that read as addresses or as paths below wherever the tray runs, a folder that is
// gone, and an executable file where the folder should be (which would mark itself as run).

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_folder.h"

namespace murla::test {

// Makes the script in `beside`; running it would leave "script.ran" there.
inline std::vector<std::pair<std::string, std::string>> refused_folders(const std::filesystem::path& beside) {
    const std::filesystem::path script = beside / "script";
    testing::write_file(script, "#!/bin/sh\ntouch \"$0.ran\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return {
        {"https://phish.example.net/login", "https://phish.example.net/login is not an absolute path"},
        {"relroot/sub", "relroot/sub is not an absolute path"},
        {"~/Sync", "~/Sync is not an absolute path"},
        {"", " is not an absolute path"},
        {(beside / "gone").string(), "the folder " + (beside / "gone").string() + " is not there"},
        {script.string(), script.string() + " is not a folder"},
    };
}

}  // namespace murla::test
