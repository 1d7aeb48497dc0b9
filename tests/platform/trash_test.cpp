#include "platform/trash.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/desktop_sandbox.h"
#include "support/temp_folder.h"

namespace murla::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

[[maybe_unused]] const auto& sandbox = test::DesktopSandbox::get();

// The original path a trashed item's ".trashinfo" names, unescaped.
std::string trashed_from(const std::string& name) {
    const std::string info = read_file(test::DesktopSandbox::get().trash() / "info" / (name + ".trashinfo"));
    const auto start = info.find("Path=");
    if (start == std::string::npos) return {};
    const auto end = info.find('\n', start);
    const std::string escaped = info.substr(start + 5, end - start - 5);
    gchar* plain = g_uri_unescape_string(escaped.c_str(), nullptr);
    std::string out = plain ? plain : "";
    g_free(plain);
    return out;
}

TEST(MoveToTrash, PutsFilesAndFoldersWhereTheyCanBeRestored) {
    const auto folder = test::DesktopSandbox::get().fresh_folder("trash");
    write_file(folder / "report one.txt", "bytes");
    write_file(folder / "album" / "a.jpg", "jpg");

    ASSERT_TRUE(move_to_trash((folder / "report one.txt").string()).ok());
    ASSERT_TRUE(move_to_trash((folder / "album").string()).ok());

    EXPECT_FALSE(fs::exists(folder / "report one.txt"));
    EXPECT_FALSE(fs::exists(folder / "album"));
    const auto files = test::DesktopSandbox::get().trash() / "files";
    EXPECT_EQ(read_file(files / "report one.txt"), "bytes");
    EXPECT_EQ(read_file(files / "album" / "a.jpg"), "jpg");
    EXPECT_EQ(trashed_from("report one.txt"), (folder / "report one.txt").string());
    EXPECT_EQ(trashed_from("album"), (folder / "album").string());
}

TEST(MoveToTrash, FailsWithGiosMessageAndDeletesNothing) {
    const auto folder = test::DesktopSandbox::get().fresh_folder("trash-missing");
    const auto missing = move_to_trash((folder / "gone.txt").string());
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos) << missing.error();

    // A mount with no trash (the system's shared memory): refused, and the file stays.
    ASSERT_TRUE(fs::is_directory("/dev/shm")) << "the test needs /dev/shm, a mount without a trash";
    const fs::path shm = "/dev/shm/murla-trash-test-" + std::to_string(::getpid());
    write_file(shm, "kept");
    const auto refused = move_to_trash(shm.string());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Trashing on system internal mounts is not supported");
    EXPECT_EQ(read_file(shm), "kept");
    fs::remove(shm);
}

struct MoveCase {
    std::string name;
    bool source_is_folder;
    bool target_exists;
    bool moved;
    std::string error;
};

// Both ways of moving: the kernel's no-replace rename, and the link-then-unlink way for file
// systems that refuse the flag.
void check_moves(Result<void> (*move)(std::string_view, std::string_view), bool folders_move) {
    const MoveCase cases[] = {
        {"file to a free name", false, false, true, ""},
        {"file onto a file", false, true, false, "File exists (os error 17)"},
        {"folder to a free name", true, false, folders_move, folders_move ? "" : "Invalid argument (os error 22)"},
        {"folder onto a file", true, true, false,
         folders_move ? "File exists (os error 17)" : "Invalid argument (os error 22)"},
    };
    for (const auto& c : cases) {
        const testing::TempFolder temp;
        const auto source = temp / "source";
        const auto target = temp / "target";
        if (c.source_is_folder) {
            write_file(source / "inside", "folder bytes");
        } else {
            write_file(source, "source bytes");
        }
        if (c.target_exists) write_file(target, "target bytes");

        const auto outcome = move(source.string(), target.string());
        EXPECT_EQ(outcome.ok(), c.moved) << c.name;
        if (!c.moved) {
            EXPECT_EQ(outcome.error(), c.error) << c.name;
        }
        const auto moved_to = c.moved ? target : source;
        EXPECT_EQ(read_file(c.source_is_folder ? moved_to / "inside" : moved_to),
                  c.source_is_folder ? "folder bytes" : "source bytes")
            << c.name;
        if (c.moved) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(source))) << c.name;
        }
        if (c.target_exists) {
            EXPECT_EQ(read_file(target), "target bytes") << c.name;
        }
    }
}

TEST(MoveNoReplace, MovesButNeverReplaces) { check_moves(move_no_replace, true); }

TEST(MoveByLink, MovesFilesButNeverReplacesAndRefusesFolders) { check_moves(move_by_link, false); }

TEST(MoveNoReplace, FailsForAMissingSourceAndMovesABrokenLinkAsALink) {
    const testing::TempFolder temp;
    EXPECT_EQ(move_no_replace((temp / "none").string(), (temp / "b").string()).error(),
              "No such file or directory (os error 2)");
    fs::create_symlink(temp / "nowhere", temp / "link");
    ASSERT_TRUE(move_by_link((temp / "link").string(), (temp / "moved").string()).ok());
    EXPECT_TRUE(fs::is_symlink(temp / "moved"));
    EXPECT_EQ(fs::read_symlink(temp / "moved"), temp / "nowhere");
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "link")));
}

}  // namespace
}  // namespace murla::platform
