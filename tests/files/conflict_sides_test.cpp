/*
 * Tests `conflict_sides_match` and `look_up_conflict_sides` against a temporary folder that
 * `SetUp` fills before each test. The fixture turns short names into paths in that folder and
 * builds an `OpenConflict` from two of them. A name of "-" leaves that side unset. The tests check
 * four things: sides match only when both exist and share one kind, a link's kind is taken without
 * following it, each call reads the disk afresh, and a path that resolves outside the root gives
 * no kind.
 */
#include "files/conflict_sides.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace murla::files {
namespace {

using murla::testing::TempFolder;
using murla::testing::write_file;

// A folder with one thing of each kind: files, folders, links to each, a dangling link.
class ConflictSidesTest : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(folder / "file-a", "a");
        write_file(folder / "file-b", "b");
        std::filesystem::create_directory(folder / "folder-a");
        std::filesystem::create_directory(folder / "folder-b");
        // Link targets are absolute paths into the folder. "nowhere" is never created, so
        // "dangling" stays a link with no target.
        std::filesystem::create_symlink(folder / "file-a", folder / "link-to-file");
        std::filesystem::create_directory_symlink(folder / "folder-a", folder / "link-to-folder");
        std::filesystem::create_symlink(folder / "nowhere", folder / "dangling");
    }

    // A path in the folder by name; none for "-" (the conflict does not name that side).
    std::optional<std::string> side(const std::string& name) const {
        if (name == "-") return std::nullopt;
        return (folder / name).string();
    }

    // Only `copy` and `original` vary between cases. `seq` and `copy_display` are fixed filler
    // values.
    daemon::OpenConflict conflict(const std::string& copy, const std::string& original) const {
        daemon::OpenConflict c;
        c.seq = 1;
        c.copy = side(copy);
        c.original = side(original);
        c.copy_display = "x";
        return c;
    }

    std::string root() const { return folder.path().string(); }

    TempFolder folder;
};

TEST_F(ConflictSidesTest, MatchOnlyWhenBothAreHereAndOfOneKind) {
    struct Case {
        std::string copy;
        std::string original;
        bool match;
    };
    // In the last case "file-a" is a regular file, so nothing can be found below it. The failed
    // metadata read counts as no match rather than an error.
    const std::vector<Case> cases = {
        {"file-a", "file-b", true},
        {"folder-a", "folder-b", true},
        {"link-to-file", "link-to-folder", true},  // both links, whatever they point at
        {"dangling", "link-to-file", true},        // a dangling link is still a link
        {"file-a", "folder-a", false},
        {"folder-a", "file-a", false},
        {"link-to-folder", "folder-b", false},  // a link to a folder is not a folder
        {"link-to-file", "file-b", false},
        {"file-a", "missing", false},
        {"missing", "file-a", false},
        {"missing", "missing", false},
        {"-", "file-a", false},
        {"file-a", "-", false},
        {"-", "-", false},
        {"file-a/below", "file-b", false},  // metadata that cannot be read
    };
    for (const Case& c : cases) {
        EXPECT_EQ(conflict_sides_match(root(), conflict(c.copy, c.original)), c.match) << c.copy << " / " << c.original;
    }
}

TEST_F(ConflictSidesTest, LookUpGivesTheKindOfEachSideHereNow) {
    struct Case {
        std::string copy;
        std::string original;
        std::optional<platform::FileKind> copy_kind;
        std::optional<platform::FileKind> original_kind;
    };
    using platform::FileKind;
    const std::vector<Case> cases = {
        {"file-a", "folder-a", FileKind::File, FileKind::Folder},
        {"dangling", "link-to-folder", FileKind::Link, FileKind::Link},
        {"-", "missing", std::nullopt, std::nullopt},
        {"missing", "file-b", std::nullopt, FileKind::File},
    };
    for (const Case& c : cases) {
        // A fresh `OpenedRoot` is built for each case from the folder's path.
        const ConflictSides sides = look_up_conflict_sides(OpenedRoot(root()), conflict(c.copy, c.original));
        EXPECT_EQ(sides.copy, c.copy_kind) << c.copy;
        EXPECT_EQ(sides.original, c.original_kind) << c.original;
    }
}

// One conflict object is checked again after each change on disk. The answer goes true, false
// (copy missing), false (a folder now sits where the file was), then true once the file is back,
// so no earlier result is reused.
TEST_F(ConflictSidesTest, AnswersForTheDiskAsItIsAtEachCall) {
    const daemon::OpenConflict c = conflict("file-a", "file-b");
    EXPECT_TRUE(conflict_sides_match(root(), c));
    std::filesystem::rename(folder / "file-a", folder / "moved-away");
    EXPECT_FALSE(conflict_sides_match(root(), c));
    std::filesystem::create_directory(folder / "file-a");
    EXPECT_FALSE(conflict_sides_match(root(), c));
    std::filesystem::remove(folder / "file-a");
    std::filesystem::rename(folder / "moved-away", folder / "file-a");
    EXPECT_TRUE(conflict_sides_match(root(), c));
}

TEST_F(ConflictSidesTest, AVersionIsHereOnlyInsideTheRoot) {
    const TempFolder elsewhere;
    write_file(elsewhere / "x", "outside");
    write_file(elsewhere / "sub" / "x", "outside");
    write_file(folder / "folder-a" / "x", "inside");
    std::filesystem::create_directory_symlink(elsewhere.path(), folder / "out");
    // A link to "/" lets the "slash" case reach the other folder by a path that starts inside the
    // root.
    std::filesystem::create_directory_symlink("/", folder / "slash");
    // Out of the root and back in: resolved, the folder lies inside.
    std::filesystem::create_directory_symlink(folder / "folder-a", elsewhere / "back");
    // "round-trip" leads from the folder to the other folder and then back to "folder-a". The file
    // below it is therefore reported, since only where the path finally resolves counts.
    std::filesystem::create_directory_symlink(elsewhere / "back", folder / "round-trip");
    // The relative target is taken from the folder holding the link, so it resolves to "folder-a"
    // inside the root.
    std::filesystem::create_directory_symlink("folder-a", folder / "relative");
    struct Case {
        std::string path;  // below the folder, or as it is when it begins with '/'
        std::optional<platform::FileKind> kind;
    };
    using platform::FileKind;
    // The two NUL cases build strings with an explicit length so the embedded NUL is kept. Lookup
    // reports no kind for them.
    const std::vector<Case> cases = {
        {"out/x", std::nullopt},
        {"out/sub/x", std::nullopt},
        {"slash" + elsewhere.path().string() + "/x", std::nullopt},
        {"round-trip/x", FileKind::File},
        {"relative/x", FileKind::File},
        {"out", FileKind::Link},  // the last name is not followed
        {std::string("file-a\0/x", 9), std::nullopt},
        {std::string("file-a\0", 7), std::nullopt},
        {elsewhere.path().string() + "/x", std::nullopt},
    };
    for (const Case& c : cases) {
        daemon::OpenConflict conflict;
        // Paths that begin with '/' are used as they are; any other path is joined below the root.
        // The original side is always "file-b", since only the copy's kind is checked.
        conflict.copy = c.path.starts_with('/') ? c.path : root() + "/" + c.path;
        conflict.original = (folder / "file-b").string();
        EXPECT_EQ(look_up_conflict_sides(OpenedRoot(root()), conflict).copy, c.kind) << c.path;
    }
}

}  // namespace
}  // namespace murla::files
