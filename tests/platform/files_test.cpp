#include "platform/files.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace murla::platform {
namespace {

using murla::testing::read_file;
using murla::testing::TempFolder;
using murla::testing::write_file;

TEST(WriteNewFile, WritesEveryByteAndEmptiesAFileThatWasThere) {
    TempFolder folder;
    const std::string big(3 * 1024 * 1024 + 7, 'x');
    ASSERT_TRUE(write_new_file(folder / "f", big));
    EXPECT_EQ(read_file(folder / "f"), big);
    ASSERT_TRUE(write_new_file(folder / "f", std::string("a\0b", 3)));
    EXPECT_EQ(read_file(folder / "f"), std::string("a\0b", 3));
    ASSERT_TRUE(write_new_file(folder / "f", ""));
    EXPECT_EQ(read_file(folder / "f"), "");
}

TEST(FileSteps, FailuresGiveTheSystemsText) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "dir");
    write_file(folder / "dir" / "inside", "x");
    write_file(folder / "file", "x");
    const std::string missing = "No such file or directory (os error 2)";

    auto written = write_new_file(folder / "missing" / "f", "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), missing);
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));

    written = write_new_file(folder / "dir", "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Is a directory (os error 21)");

    auto replaced = replace_file(folder / "nothing", folder / "f");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error(), missing);

    replaced = replace_file(folder / "file", folder / "dir");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error(), "Is a directory (os error 21)");

    auto synced = sync_folder(folder / "missing");
    ASSERT_FALSE(synced);
    EXPECT_EQ(synced.error(), missing);
    synced = sync_folder(folder / "file");
    ASSERT_FALSE(synced);
    EXPECT_EQ(synced.error(), "Not a directory (os error 20)");
}

TEST(FileSteps, ReplaceSyncAndRemove) {
    TempFolder folder;
    write_file(folder / "new", "new");
    write_file(folder / "target", "old");
    ASSERT_TRUE(replace_file(folder / "new", folder / "target"));
    EXPECT_EQ(read_file(folder / "target"), "new");
    EXPECT_FALSE(std::filesystem::exists(folder / "new"));
    EXPECT_TRUE(sync_folder(folder.path()));
    remove_file(folder / "target");
    remove_file(folder / "target");  // nothing there: no report
    EXPECT_FALSE(std::filesystem::exists(folder / "target"));
}

TEST(CurrentProcessId, IsThisProcess) { EXPECT_EQ(current_process_id(), static_cast<std::uint32_t>(::getpid())); }

}  // namespace
}  // namespace murla::platform
