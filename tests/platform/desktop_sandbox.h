#pragma once
// A home of its own for tests that touch the desktop's files: HOME, XDG_DATA_HOME,
// XDG_CONFIG_HOME and XDG_CACHE_HOME point into one fresh folder (on the same file system as the
// test roots made beside them, so the Trash there is the one GIO uses), with a default program
// for folders, text files and https addresses that records every URI it is asked to open.
//
// GLib reads these variables once, on first use, so the sandbox is made before any test runs
// (`DesktopSandbox::get()` from a static initialiser) and lasts for the process.

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"
#include "support/wait_limit.h"

namespace murla::test {

class DesktopSandbox {
public:
    static DesktopSandbox& get() {
        static auto* sandbox = new DesktopSandbox();
        return *sandbox;
    }

    const std::filesystem::path& base() const { return base_; }
    std::filesystem::path trash() const { return data_home_ / "Trash"; }

    // A fresh folder for one test's roots, on the sandbox's file system.
    std::filesystem::path fresh_folder(const std::string& tag) {
        const auto folder = base_ / "roots" / (tag + "-" + std::to_string(++folders_));
        std::filesystem::create_directories(folder);
        return folder;
    }

    // The URIs the default program was asked to open so far, in order.
    std::vector<std::string> opened() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Waits (up to a generous limit) until the default program has recorded at least `count`
    // URIs; the started program runs on its own, so its record comes some time after the launch.
    std::vector<std::string> wait_for_opened(std::size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + testing::ready_limit;
        while (opened().size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return opened();
    }

    void forget_opened() {
        std::error_code ignored;
        std::filesystem::remove(log_, ignored);
    }

private:
    DesktopSandbox() {
        std::string pattern = (std::filesystem::temp_directory_path() / "murla-desktop-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        base_ = pattern;
        const auto home = base_ / "home";
        data_home_ = home / ".local" / "share";
        const auto config_home = home / ".config";
        std::filesystem::create_directories(data_home_ / "applications");
        std::filesystem::create_directories(config_home);
        std::filesystem::create_directories(home / ".cache");
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", data_home_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
        // The tests' desktop (support/test_desktop.h) takes this home as its own.
        ::setenv("MURLA_TEST_HOME", home.c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(get().base_, ignored);
        });

        log_ = base_ / "opened.log";
        const auto recorder = base_ / "recorder.sh";
        testing::write_file(recorder, "#!/bin/sh\nfor uri in \"$@\"; do printf '%s\\n' \"$uri\" >> '" + log_.string() +
                                          "'; done\n");
        std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
        testing::write_file(data_home_ / "applications" / "murla-test-recorder.desktop",
                            "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.string() +
                                " %U\nMimeType=inode/directory;text/plain;x-scheme-handler/https;\nNoDisplay=true\n");
        testing::write_file(config_home / "mimeapps.list",
                            "[Default Applications]\ninode/directory=murla-test-recorder.desktop\n"
                            "text/plain=murla-test-recorder.desktop\n"
                            "x-scheme-handler/https=murla-test-recorder.desktop\n");
    }

    std::filesystem::path base_;
    std::filesystem::path data_home_;
    std::filesystem::path log_;
    int folders_ = 0;
};

}  // namespace murla::test
