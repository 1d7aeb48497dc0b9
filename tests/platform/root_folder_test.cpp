// Reaching the folders of a root without leaving it, and every path-taking call refusing a NUL.

#include "platform/root_folder.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tree_listing.h"
#include "platform/desktop_sandbox.h"
#include "platform/file_metadata.h"
#include "platform/files.h"
#include "platform/lock_file.h"
#include "platform/nul_path.h"
#include "platform/process_start.h"
#include "platform/read_file.h"
#include "platform/shell.h"
#include "platform/trash.h"
#include "support/temp_folder.h"

namespace murla::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

[[maybe_unused]] const auto& sandbox = test::DesktopSandbox::get();

class RootFolder : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(root / "docs" / "a.txt", "a");
        write_file(elsewhere / "b.txt", "b");
        fs::create_directory_symlink(elsewhere.path(), root / "out");
        fs::create_directory_symlink("docs", root / "relative");
        fs::create_directory_symlink(root / "docs", root / "absolute-inside");
        fs::create_directory_symlink(root / "docs", elsewhere / "back");
        fs::create_directory_symlink(elsewhere / "back", root / "round-trip");
        fs::create_directory_symlink("..", root / "docs" / "up");
        fs::create_directory_symlink("../..", root / "docs" / "up-twice");
        fs::create_directory_symlink("/proc/self/cwd", root / "magic");
        write_file(root / "file", "not a folder");
    }

    testing::TempFolder root;
    testing::TempFolder elsewhere;
};

TEST_F(RootFolder, ReachesOnlyFoldersThatResolveInsideTheRoot) {
    const auto opened = open_root_folder(root.path().string());
    ASSERT_TRUE(opened.ok()) << opened.error();
    struct Case {
        std::vector<std::string> names;
        Reach reach;
        const char* holds;  // a name the reached folder holds, when reached
    };
    const std::vector<Case> cases = {
        {{}, Reach::Inside, "docs"},
        {{"docs"}, Reach::Inside, "a.txt"},
        {{"relative"}, Reach::Inside, "a.txt"},
        {{"absolute-inside"}, Reach::Inside, "a.txt"},
        {{"round-trip"}, Reach::Inside, "a.txt"},
        {{"docs", "up"}, Reach::Inside, "docs"},
        {{"out"}, Reach::Outside, nullptr},
        {{"docs", "up-twice"}, Reach::Outside, nullptr},
        {{"magic"}, Reach::Outside, nullptr},  // a link of /proc to a process's folder
        {{"missing"}, Reach::Failed, nullptr},
        {{"file"}, Reach::Failed, nullptr},
        {{".."}, Reach::Failed, nullptr},
        {{"docs/a.txt"}, Reach::Failed, nullptr},
        {{std::string("docs\0", 5)}, Reach::Failed, nullptr},
    };
    for (const Case& c : cases) {
        const ReachedFolder reached = reach_folder(*opened, c.names);
        const std::string name = c.names.empty() ? "(root)" : c.names.front() + (c.names.size() > 1 ? "/" + c.names[1] : "");
        EXPECT_EQ(reached.reach, c.reach) << name;
        EXPECT_EQ(reached.folder.is_open(), c.reach == Reach::Inside) << name;
        if (c.holds) {
            EXPECT_TRUE(kind_in(reached.folder, c.holds)) << name;
        }
        if (c.reach == Reach::Failed) {
            EXPECT_FALSE(reached.error.empty()) << name;
        }
    }
}

TEST_F(RootFolder, LooksUpAndMovesEntriesWithoutFollowingTheLastLink) {
    const auto opened = open_root_folder(root.path().string());
    ASSERT_TRUE(opened.ok());
    const ReachedFolder docs = reach_folder(*opened, {"docs"});
    ASSERT_EQ(docs.reach, Reach::Inside);
    EXPECT_EQ(kind_in(*opened, "out"), FileKind::Link);
    EXPECT_EQ(kind_in(*opened, "docs"), FileKind::Folder);
    EXPECT_EQ(kind_in(docs.folder, "a.txt"), FileKind::File);
    EXPECT_EQ(kind_in(docs.folder, "none"), std::nullopt);
    EXPECT_EQ(kind_in(docs.folder, std::string("a.txt\0x", 7)), std::nullopt);

    // A link moves as itself; an existing target is never replaced.
    ASSERT_TRUE(move_no_replace_in(*opened, "out", docs.folder, "moved-link").ok());
    EXPECT_TRUE(fs::is_symlink(root / "docs" / "moved-link"));
    EXPECT_EQ(read_file(elsewhere / "b.txt"), "b");
    EXPECT_EQ(move_no_replace_in(*opened, "file", docs.folder, "a.txt").error(), "File exists (os error 17)");
    EXPECT_EQ(read_file(root / "docs" / "a.txt"), "a");
    EXPECT_EQ(move_no_replace_in(*opened, "file", docs.folder, "../x").error(), "Invalid argument (os error 22)");

    EXPECT_TRUE(same_folder(docs.folder, (root / "docs").string()));
    EXPECT_TRUE(same_folder(docs.folder, (root / "relative").string()));
    EXPECT_FALSE(same_folder(docs.folder, root.path().string()));
    EXPECT_FALSE(same_folder(docs.folder, (root / "gone").string()));
}

// Read together, the names of a folder have the kinds that looking each up gives: in a small
// folder read whole, and in one too large to read whole, where a name past the part read is there;
// through the root folder's own descriptor, listed again after a change (each listing starts from
// the first entry and sees the folder as it is then), and through a folder reached only to look
// up its entries.
TEST_F(RootFolder, KindsOfManyNamesAreThoseOfEachLookedUp) {
    for (const std::size_t extra : {std::size_t{0}, std::size_t{4000}}) {
        const testing::TempFolder folder;
        for (std::size_t i = 0; i < extra; ++i) {
            write_file(folder / ("a long name that fills the folder's listing " + std::to_string(i)), "");
        }
        write_file(folder / "zz file", "z");
        fs::create_directory(folder / "zz folder");
        fs::create_symlink("nowhere", folder / "zz dangling");
        fs::create_directory_symlink(elsewhere.path(), folder / "zz link");
        const auto opened = open_root_folder(folder.path().string());
        ASSERT_TRUE(opened.ok());
        const auto parent = open_root_folder(folder.path().parent_path().string());
        ASSERT_TRUE(parent.ok());
        const ReachedFolder reached = reach_folder(*parent, {folder.path().filename().string()});
        ASSERT_EQ(reached.reach, Reach::Inside);
        const std::vector<std::string_view> names = {"zz file", "zz folder", "zz dangling", "zz link", "missing",
                                                     "..", "ZZ FILE", "zz file"};
        const auto expect_kinds = [&](const Folder& listed, const char* through, std::optional<FileKind> file) {
            const auto kinds = kinds_in(listed, names);
            ASSERT_EQ(kinds.size(), names.size());
            for (std::size_t i = 0; i < names.size(); ++i) {
                EXPECT_EQ(kinds[i], kind_in(listed, names[i])) << names[i] << " with " << extra << " more, " << through;
            }
            EXPECT_EQ(kinds[0], file) << through;
            EXPECT_EQ(kinds[1], FileKind::Folder) << through;
            EXPECT_EQ(kinds[2], FileKind::Link) << through;
            EXPECT_EQ(kinds[3], FileKind::Link) << through;
            EXPECT_EQ(kinds[4], std::nullopt) << through;
        };
        EXPECT_EQ(opened->opened(), Folder::Opened::ToRead);
        EXPECT_EQ(reached.folder.opened(), Folder::Opened::ToReach);
        expect_kinds(*opened, "the root's folder", FileKind::File);
        expect_kinds(*opened, "the root's folder again", FileKind::File);
        expect_kinds(reached.folder, "a reached folder", FileKind::File);
        fs::remove(folder / "zz file");
        expect_kinds(*opened, "the root's folder after a removal", std::nullopt);
        expect_kinds(reached.folder, "a reached folder after a removal", std::nullopt);
    }
}

// Each call that takes a path, with a path that the system would read as a shorter one.
TEST(NulInAPath, EveryPathTakingCallRefusesItAndDoesNothing) {
    const auto folder = test::DesktopSandbox::get().fresh_folder("nul");
    write_file(folder / "a.txt", "a");
    const std::string cut = (folder / "a.txt").string() + std::string("\0.bak", 5);
    const std::string folder_cut = folder.string() + std::string("\0", 1);
    const auto shown = with_nul_shown(cut);
    const auto tree = test::tree_listing(folder);
    const auto trash = test::tree_listing(test::DesktopSandbox::get().trash());
    struct Case {
        const char* name;
        std::function<std::string()> call;  // the failure, or "ok"
        std::string refusal;
    };
    const auto text = [](const Result<void>& r) { return r.ok() ? std::string("ok") : r.error(); };
    const std::vector<Case> cases = {
        {"write_new_file", [&] { return text(write_new_file(cut, "x")); }, shown},
        {"replace_file", [&] { return text(replace_file(folder / "a.txt", cut)); }, shown},
        {"replace_file from", [&] { return text(replace_file(cut, folder / "b.txt")); }, shown},
        {"sync_folder", [&] { return text(sync_folder(folder_cut)); }, with_nul_shown(folder_cut)},
        {"move_to_trash", [&] { return text(move_to_trash(cut)); }, shown},
        {"move_to_trash of the folder", [&] { return text(move_to_trash(folder_cut)); }, with_nul_shown(folder_cut)},
        {"move_no_replace", [&] { return text(move_no_replace(cut, (folder / "c.txt").string())); }, shown},
        {"move_no_replace to", [&] { return text(move_no_replace((folder / "a.txt").string(), cut)); }, shown},
        {"move_by_link", [&] { return text(move_by_link(cut, (folder / "c.txt").string())); }, shown},
        {"read_file_if_present", [&] { auto r = read_file_if_present(cut); return r.ok() ? "ok" : r.error(); }, shown},
        {"lock file", [&] { auto r = LockFile::open(cut); return r.ok() ? "ok" : r.error(); }, shown},
        {"open_root_folder", [&] { auto r = open_root_folder(folder_cut); return r.ok() ? "ok" : r.error(); },
         with_nul_shown(folder_cut)},
        {"start_detached", [&] { return text(start_detached(cut, {}, "X=1")); }, shown},
        {"open", [&] { return text(open_with_default_program(cut)); }, "the desktop could not open " + shown + ": " + shown},
        {"reveal", [&] { return text(reveal_in_file_manager(cut)); }, "cannot start the file manager: " + shown},
    };
    for (const Case& c : cases) {
        const std::string answer = c.call();
        EXPECT_NE(answer.find(c.refusal + " holds a NUL character"), std::string::npos) << c.name << ": " << answer;
    }
    EXPECT_EQ(file_times(cut), std::nullopt);
    EXPECT_EQ(file_kind_no_follow(cut), std::nullopt);
    remove_file(cut);
    EXPECT_EQ(test::tree_listing(folder), tree);
    EXPECT_EQ(test::tree_listing(test::DesktopSandbox::get().trash()), trash);
}

}  // namespace
}  // namespace murla::platform
