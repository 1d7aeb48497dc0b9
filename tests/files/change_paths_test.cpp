#include "files/change_paths.h"

#include <string>

#include <gtest/gtest.h>

#include "files/files_fixture.h"
#include "support/test_daemon.h"

namespace murla::files {
namespace {

using enum platform::PathStyle;

struct PlainCase {
    platform::PathStyle style;
    std::string path;
    std::string plain;
};

TEST(NormalizePath, GivesThePlainFormUnderEachSystem) {
    const PlainCase cases[] = {
        {Windows, R"(\\?\C:\Users\a\file.txt)", R"(C:\Users\a\file.txt)"},
        {Windows, R"(\\?\UNC\srv\share\x)", R"(\\srv\share\x)"},
        {Windows, R"(C:\a\..\b)", R"(C:\a\..\b)"},
        {Windows, R"(\\.\pipe\x)", R"(\\.\pipe\x)"},
        {Windows, R"(\\?\C:\a\.\b)", R"(C:\a\.\b)"},
        {Posix, "/home/a/Sync/12:30 notes.txt", "/home/a/Sync/12:30 notes.txt"},
        {Posix, R"(\\?\C:\x)", R"(\\?\C:\x)"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_path(c.path, c.style), c.plain) << c.path;
}

struct InsideCase {
    platform::PathStyle style;
    std::string root;
    std::string path;
    bool inside;
};

TEST(ConflictPathInsideRoot, AcceptsOnlyAbsolutePathsStrictlyInsideTheRoot) {
    const InsideCase cases[] = {
        {Windows, R"(C:\Root)", R"(C:\Root\a\x.txt)", true},
        {Windows, R"(C:\Root)", R"(\\?\C:\Root\x)", true},
        {Windows, R"(\\?\C:\Root)", R"(c:/Root/x)", true},
        {Windows, R"(\\srv\share\Root)", R"(\\?\UNC\srv\share\Root\x)", true},
        {Windows, R"(C:\Root)", R"(C:\Root)", false},
        {Windows, R"(C:\Root)", R"(C:\Root\)", false},
        {Windows, R"(C:\Root)", R"(C:\Root2\x)", false},
        {Windows, R"(C:\Root)", R"(Root\x)", false},
        {Windows, R"(C:\Root)", R"(C:Root\x)", false},
        {Windows, R"(C:\Root)", R"(C:\Root\a\..\..\x)", false},
        {Windows, R"(C:\Root)", R"(\\?\C:\Root\..\x)", false},
        {Windows, R"(C:\Root)", R"(D:\Root\x)", false},
        {Posix, "/home/a/Sync", "/home/a/Sync/12:30 notes.txt", true},
        {Posix, "/home/a/Sync", R"(/home/a/Sync/a\..\x)", true},  // '\' is part of a name
        {Posix, "/home/a/Sync", "/home/a/Sync", false},
        {Posix, "/home/a/Sync", "/home/a/Sync/.", false},
        {Posix, "/home/a/Sync", "/home/a/Sync2/x", false},
        {Posix, "/home/a/Sync", "home/a/Sync/x", false},
        {Posix, "/home/a/Sync", "/home/a/Sync/a/../../x", false},
        {Posix, "/home/a/Sync", "/etc/passwd", false},
    };
    for (const auto& c : cases) {
        const auto checked = conflict_path_inside_root(c.root, c.path, c.style);
        if (c.inside) {
            ASSERT_TRUE(checked.ok()) << c.path << ": " << checked.error();
            EXPECT_EQ(*checked, c.path);  // unchanged, not in plain form
        } else {
            EXPECT_EQ(checked.error(), "the daemon named " + c.path + " for a conflict, outside " + c.root + ": nothing done")
                << c.path;
        }
    }
}

TEST(ConflictPathInsideRoot, PutsPathsThatAreNotUnicodeIntoTheMessageLossily) {
    EXPECT_EQ(conflict_path_inside_root("/r", "/x/\xff").error(),
              "the daemon named /x/\xEF\xBF\xBD for a conflict, outside /r: nothing done");
}

struct JoinCase {
    platform::PathStyle style;
    std::string root;
    std::string relative;
    std::string full;  // empty: refused
};

TEST(JoinInsideRoot, AppendsTheNamesAndRefusesWaysOut) {
    const JoinCase cases[] = {
        {Posix, "/home/a/Sync", "docs//a.txt", "/home/a/Sync/docs/a.txt"},
        {Posix, "/home/a/Sync", "./docs/a.txt", "/home/a/Sync/docs/a.txt"},
        {Posix, "/home/a/Sync", "", "/home/a/Sync"},
        {Posix, "/home/a/Sync", "12:30 notes.txt", "/home/a/Sync/12:30 notes.txt"},
        {Posix, "/home/a/Sync", R"(docs\..\..\x)", R"(/home/a/Sync/docs\..\..\x)"},
        {Posix, "/home/a/Sync", "docs/../x", ""},
        {Posix, "/home/a/Sync", "../x", ""},
        {Windows, R"(C:\Sync)", "docs//a.txt", R"(C:\Sync\docs\a.txt)"},
        {Windows, R"(C:\Sync)", "./docs/a.txt", R"(C:\Sync\docs\a.txt)"},
        {Windows, R"(C:\Sync)", "", R"(C:\Sync)"},
        {Windows, R"(C:\Sync)", "docs/../x", ""},
        {Windows, R"(C:\Sync)", R"(docs\..\..\x)", ""},
        {Windows, R"(C:\Sync)", "D:x", ""},
    };
    for (const auto& c : cases) {
        const auto joined = join_inside_root(c.root, c.relative, c.style);
        if (c.full.empty()) {
            EXPECT_EQ(joined.error(), c.relative + " is not a path inside the root");
        } else {
            ASSERT_TRUE(joined.ok()) << c.relative << ": " << joined.error();
            EXPECT_EQ(*joined, c.full);
        }
    }
}

TEST(ResolveChangePath, FindsTheRootInTheHub) {
    auto& hub = test::process_test_hub();
    const std::string id = test::unique_root_id("resolve");
    test::add_root(hub, id, "/home/a/Sync");

    EXPECT_EQ(resolve_change_path(id, "docs//a.txt").value(), (ChangePath{"/home/a/Sync", "/home/a/Sync/docs/a.txt"}));
    EXPECT_EQ(resolve_change_path(id, "").value(), (ChangePath{"/home/a/Sync", "/home/a/Sync"}));
    EXPECT_EQ(resolve_change_path(id, "docs/../x").error(), "docs/../x is not a path inside the root");
    EXPECT_EQ(resolve_change_path("no-such-root", "a").error(), "that root is no longer in the registry");
}

TEST(ResolveChangePathDeathTest, StopsTheProgramWithoutAHub) {
    // A process of its own, where nothing filled the hub.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_DEATH((void)resolve_change_path("r", "a"), "the hub starts before the window");
}

}  // namespace
}  // namespace murla::files
