#include "platform/file_metadata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace murla::platform {
namespace {

using murla::testing::TempFolder;
using murla::testing::write_file;

// Sets a file's last-write time (and leaves its last-access time alone), or the reverse.
void set_times(const std::filesystem::path& path, std::optional<timespec> access, std::optional<timespec> write) {
    const timespec omit{0, UTIME_OMIT};
    const timespec times[2] = {access.value_or(omit), write.value_or(omit)};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

Nanoseconds128 ns(std::int64_t seconds, std::uint32_t nanoseconds) {
    return static_cast<Nanoseconds128>(seconds) * 1'000'000'000u + nanoseconds;
}

TEST(NanosecondsSince1970, CountsFrom1970AndHoldsBeforeItAtZero) {
    struct Case {
        std::int64_t seconds;
        std::uint32_t nanoseconds;
        Nanoseconds128 expected;
    };
    const Nanoseconds128 top = static_cast<Nanoseconds128>(std::numeric_limits<std::int64_t>::max()) * 1'000'000'000u +
                               999'999'999u;
    const std::vector<Case> cases = {
        {0, 0, 0},
        {0, 1, 1},
        {1, 5, 1'000'000'005},
        {1'700'000'000, 123'456'789, ns(1'700'000'000, 123'456'789)},
        {-1, 999'999'999, 0},  // half a second before 1970
        {std::numeric_limits<std::int64_t>::min(), 0, 0},
        {std::numeric_limits<std::int64_t>::max(), 999'999'999, top},  // needs more than 64 bits
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(nanoseconds_since_1970(c.seconds, c.nanoseconds) == c.expected) << c.seconds << " " << c.nanoseconds;
    }
    EXPECT_GT(top >> 64, 0u);
}

TEST(FileTimes, GivesSizeAndLastWriteTimeToTheNanosecond) {
    TempFolder folder;
    write_file(folder / "f", "12345");
    set_times(folder / "f", std::nullopt, timespec{1'700'000'000, 123'456'789});
    const std::optional<FileTimes> times = file_times(folder / "f");
    ASSERT_TRUE(times);
    EXPECT_EQ(times->size, 5u);
    EXPECT_TRUE(times->modified == ns(1'700'000'000, 123'456'789));
}

TEST(FileTimes, LastAccessDoesNotChangeTheStampButAWriteDoes) {
    TempFolder folder;
    write_file(folder / "f", "abc");
    set_times(folder / "f", timespec{1'600'000'000, 0}, timespec{1'650'000'000, 0});
    const std::optional<FileTimes> before = file_times(folder / "f");
    ASSERT_TRUE(before);

    set_times(folder / "f", timespec{1'690'000'000, 7}, std::nullopt);
    EXPECT_EQ(file_times(folder / "f"), before);

    write_file(folder / "f", "xyz");  // same size, new content, new last-write time
    const std::optional<FileTimes> after = file_times(folder / "f");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->size, before->size);
    EXPECT_FALSE(after->modified == before->modified);
}

// A new file renamed over the old one, with the same size and last-write time: its identity
// tells it apart; the same file keeps its identity through a write.
TEST(FileTimes, AFileRenamedInItsPlaceIsAnotherFile) {
    TempFolder folder;
    write_file(folder / "f", "abc");
    set_times(folder / "f", std::nullopt, timespec{1'650'000'000, 0});
    const std::optional<FileTimes> before = file_times(folder / "f");
    ASSERT_TRUE(before);
    write_file(folder / "f", "xyz");
    set_times(folder / "f", std::nullopt, timespec{1'650'000'000, 0});
    const std::optional<FileTimes> written = file_times(folder / "f");
    ASSERT_TRUE(written);
    EXPECT_EQ(written->file_index, before->file_index);
    EXPECT_EQ(written->volume, before->volume);

    write_file(folder / "g", "abc");
    set_times(folder / "g", std::nullopt, timespec{1'650'000'000, 0});
    std::filesystem::rename(folder / "g", folder / "f");
    const std::optional<FileTimes> replaced = file_times(folder / "f");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->size, before->size);
    EXPECT_TRUE(replaced->modified == before->modified);
    EXPECT_NE(replaced->file_index, before->file_index);
}

TEST(FileTimes, TimesBefore1970AreZero) {
    TempFolder folder;
    write_file(folder / "old", "a");
    set_times(folder / "old", std::nullopt, timespec{-86'400, 500});
    const std::optional<FileTimes> times = file_times(folder / "old");
    ASSERT_TRUE(times);
    if (times->modified != 0) {
        struct stat info {};
        ASSERT_EQ(::stat((folder / "old").c_str(), &info), 0);
        if (info.st_mtim.tv_sec >= 0) GTEST_SKIP() << "this file system keeps no time before 1970";
    }
    EXPECT_TRUE(times->modified == 0);
}

TEST(FileTimes, CreationTimeIsTheFileSystemsOrZero) {
    TempFolder folder;
    write_file(folder / "f", "a");
    struct statx info {};
    ASSERT_EQ(::statx(AT_FDCWD, (folder / "f").c_str(), 0, STATX_BTIME, &info), 0);
    const std::optional<FileTimes> times = file_times(folder / "f");
    ASSERT_TRUE(times);
    if ((info.stx_mask & STATX_BTIME) == 0) {
        EXPECT_EQ(times->created, 0u);
    } else {
        EXPECT_EQ(times->created, static_cast<std::uint64_t>(ns(info.stx_btime.tv_sec, info.stx_btime.tv_nsec)));
        // Changing the last-write time leaves the creation time alone.
        set_times(folder / "f", std::nullopt, timespec{1'000, 0});
        EXPECT_EQ(file_times(folder / "f")->created, times->created);
    }
}

TEST(FileTimes, FollowsLinksAndGivesNothingWithoutAFile) {
    TempFolder folder;
    write_file(folder / "target", "0123456789");
    std::filesystem::create_symlink(folder / "target", folder / "link");
    std::filesystem::create_symlink(folder / "nowhere", folder / "dangling");
    EXPECT_EQ(file_times(folder / "link"), file_times(folder / "target"));
    EXPECT_EQ(file_times(folder / "link")->size, 10u);
    EXPECT_FALSE(file_times(folder / "dangling"));
    EXPECT_FALSE(file_times(folder / "missing"));
    EXPECT_FALSE(file_times(folder / "target" / "below-a-file"));
    EXPECT_FALSE(file_times(""));
}

TEST(FileKindNoFollow, TellsLinksFoldersAndFilesWithoutFollowingTheLastLink) {
    TempFolder folder;
    write_file(folder / "file", "x");
    std::filesystem::create_directory(folder / "folder");
    std::filesystem::create_symlink(folder / "file", folder / "link-to-file");
    std::filesystem::create_directory_symlink(folder / "folder", folder / "link-to-folder");
    std::filesystem::create_symlink(folder / "nowhere", folder / "dangling");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    write_file(folder / "folder" / "inside", "y");

    struct Case {
        std::filesystem::path path;
        std::optional<FileKind> expected;
    };
    const std::vector<Case> cases = {
        {folder / "file", FileKind::File},
        {folder / "folder", FileKind::Folder},
        {folder / "link-to-file", FileKind::Link},
        {folder / "link-to-folder", FileKind::Link},
        {folder / "dangling", FileKind::Link},
        {folder / "fifo", FileKind::File},
        {folder / "link-to-folder" / "inside", FileKind::File},  // links before the last are followed
        {folder / "missing", std::nullopt},
        {folder / "file" / "below-a-file", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(file_kind_no_follow(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace murla::platform
