#include "registry/atomic_write.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace murla::registry {
namespace {

using murla::testing::read_file;
using murla::testing::TempFolder;
using murla::testing::write_file;

std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

TEST(TemporaryPath, IsTheNameThePidAndNewBesideTheTarget) {
    EXPECT_EQ(temporary_path("/srv/u/roots.json", 4242), "/srv/u/roots.json.4242.new");
    EXPECT_EQ(temporary_path("tray.json", 7), "tray.json.7.new");
    EXPECT_EQ(temporary_path("/srv/a\xff", 1), "/srv/a\uFFFD.1.new");
}

TEST(WriteFileAtomically, CreatesOrReplacesTheWholeTargetAndLeavesNoTemporaryFile) {
    TempFolder folder;
    const auto target = folder / "roots.json";
    ASSERT_TRUE(write_file_atomically(target, "first, and longer"));
    EXPECT_EQ(read_file(target), "first, and longer");
    ASSERT_TRUE(write_file_atomically(target, "second"));
    EXPECT_EQ(read_file(target), "second");
    ASSERT_TRUE(write_file_atomically(target, ""));
    EXPECT_EQ(read_file(target), "");
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"roots.json"});
}

TEST(WriteFileAtomically, ReusesATemporaryFileThatAKilledWriterLeftBehind) {
    TempFolder folder;
    const auto target = folder / "tray.json";
    write_file(temporary_path(target, static_cast<std::uint32_t>(::getpid())), std::string(1000, 'z'));
    ASSERT_TRUE(write_file_atomically(target, "{}"));
    EXPECT_EQ(read_file(target), "{}");
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"tray.json"});
}

TEST(WriteFileAtomically, WritesARelativeTargetInTheCurrentFolder) {
    TempFolder folder;
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    const auto written = write_file_atomically("roots.json", "x");
    std::filesystem::current_path(before);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(read_file(folder / "roots.json"), "x");
}

TEST(WriteFileAtomically, AFailedStepLeavesTheTargetAsItWasAndNoTemporaryFile) {
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    {
        TempFolder folder;
        const auto written = write_file_atomically(folder / "missing" / "roots.json", "x");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), "No such file or directory (os error 2)");
        EXPECT_TRUE(names_in(folder.path()).empty());
    }
    {
        // The rename fails: the target is a folder with something in it.
        TempFolder folder;
        write_file(folder / "roots.json" / "inside", "kept");
        const auto written = write_file_atomically(folder / "roots.json", "x");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), "Is a directory (os error 21)");
        EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"roots.json"});
        EXPECT_EQ(read_file(folder / "roots.json" / "inside"), "kept");
    }
    {
        // The temporary file cannot be created.
        TempFolder folder;
        write_file(folder / "roots.json", "old");
        std::filesystem::create_directory(temporary_path(folder / "roots.json", pid));
        const auto written = write_file_atomically(folder / "roots.json", "new");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), "Is a directory (os error 21)");
        EXPECT_EQ(read_file(folder / "roots.json"), "old");
    }
    for (const char* target : {"/", ""}) {
        const auto written = write_file_atomically(target, "x");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), "Invalid argument (os error 22)");
    }
}

// Writers in one process share the temporary file of a target; the writer serialises them, so
// every write succeeds and a reader only ever sees one whole version.
TEST(WriteFileAtomically, WritesToOneTargetFromManyThreadsNeverMix) {
    TempFolder folder;
    const auto target = folder / "tray.json";
    std::vector<std::string> versions;
    for (int i = 0; i < 8; ++i) versions.push_back(std::string(20000 + 3000 * static_cast<std::size_t>(i), static_cast<char>('a' + i)));
    ASSERT_TRUE(write_file_atomically(target, versions[0]));
    // Other spellings of the same target share its temporary file too.
    const std::filesystem::path spellings[] = {target, folder.path() / "." / "tray.json",
                                               folder.path().string() + "//tray.json"};

    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::atomic<int> mixtures{0};
    std::thread reader([&] {
        while (!done) {
            const std::string seen = read_file(target);
            bool whole = false;
            for (const auto& version : versions) whole = whole || seen == version;
            if (!whole) ++mixtures;
        }
    });
    std::vector<std::thread> writers;
    for (std::size_t w = 0; w < versions.size(); ++w) {
        writers.emplace_back([&, w] {
            for (int round = 0; round < 6; ++round)
                if (!write_file_atomically(spellings[(w + static_cast<std::size_t>(round)) % 3], versions[w])) ++failures;
        });
    }
    for (auto& writer : writers) writer.join();
    done = true;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(mixtures, 0);
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"tray.json"});
}

// A writer killed at any moment leaves the target whole: the old bytes, or the new ones.
TEST(WriteFileAtomically, AWriterKilledMidWriteLeavesTheOldOrTheNewTargetWhole) {
    TempFolder folder;
    const auto target = folder / "roots.json";
    const std::string old_bytes(1000, 'o');
    const std::string new_bytes(32 * 1024 * 1024, 'n');
    ASSERT_TRUE(write_file_atomically(target, old_bytes));

    int killed_before_rename = 0;
    for (int attempt = 0; attempt < 6; ++attempt) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) ::_exit(write_file_atomically(target, new_bytes) ? 0 : 1);

        const auto temporary = temporary_path(target, static_cast<std::uint32_t>(child));
        if (attempt == 0) {
            // Kill it once bytes have reached its temporary file.
            const auto has_bytes = [&] {
                std::error_code error;
                const auto size = std::filesystem::file_size(temporary, error);
                return !error && size > 0;
            };
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < deadline && !has_bytes())
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * attempt));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));

        const std::string seen = read_file(target);
        EXPECT_TRUE(seen == old_bytes || seen == new_bytes) << "attempt " << attempt << ": " << seen.size() << " bytes";
        if (seen == old_bytes && std::filesystem::exists(temporary)) ++killed_before_rename;
        // What the killed writer left behind is its own temporary file, never a half target.
        for (const auto& name : names_in(folder.path()))
            EXPECT_TRUE(name == "roots.json" || name == temporary.filename()) << name;
        std::filesystem::remove(temporary);
        ASSERT_TRUE(write_file_atomically(target, old_bytes));
    }
    EXPECT_GE(killed_before_rename, 1);
}

}  // namespace
}  // namespace murla::registry
