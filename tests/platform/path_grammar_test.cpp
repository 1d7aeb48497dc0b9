#include "platform/path_grammar.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace murla::platform {
namespace {

using enum PathStyle;

struct TextCase {
    PathStyle style;
    std::string path;
    std::string expected;
};

TEST(PlainPathForm, TurnsExtendedLengthPathsIntoOrdinaryOnes) {
    const TextCase cases[] = {
        {Windows, R"(\\?\C:\Users\a\file.txt)", R"(C:\Users\a\file.txt)"},
        {Windows, R"(\\?\d:\x)", R"(d:\x)"},
        {Windows, R"(\\?\C:\a\\b\)", R"(C:\a\b)"},
        {Windows, R"(\\?\C:\a\.\b)", R"(C:\a\.\b)"},
        {Windows, R"(\\?\C:\a\..\b)", R"(C:\a\..\b)"},
        {Windows, R"(\\?\C:\a/b)", R"(C:\a/b)"},  // '/' is part of a name there
        {Windows, R"(\\?\UNC\srv\share\x)", R"(\\srv\share\x)"},
        {Windows, R"(\\?\UNC\srv\share)", R"(\\srv\share\)"},
        {Windows, R"(C:\a\..\b)", R"(C:\a\..\b)"},
        {Windows, R"(C:/a//b)", R"(C:/a//b)"},
        {Windows, R"(\\.\pipe\x)", R"(\\.\pipe\x)"},
        {Windows, R"(\\?\Volume{1}\x)", R"(\\?\Volume{1}\x)"},
        {Windows, R"(\\srv\share\x)", R"(\\srv\share\x)"},
        {Posix, R"(\\?\C:\Users\a)", R"(\\?\C:\Users\a)"},
        {Posix, "/home/a//b/./c", "/home/a//b/./c"},
    };
    for (const auto& c : cases) EXPECT_EQ(plain_path_form(c.path, c.style), c.expected) << c.path;
}

struct FlagCase {
    PathStyle style;
    std::string path;
    bool expected;
};

TEST(PathIsAbsolute, NeedsARootOrAPrefixOtherThanABareDrive) {
    const FlagCase cases[] = {
        {Windows, R"(C:\x)", true},       {Windows, "C:/x", true},
        {Windows, R"(\\server\share)", true}, {Windows, R"(\\?\anything)", true},
        {Windows, R"(\\.\pipe\x)", true}, {Windows, "C:x", false},
        {Windows, R"(\x)", false},        {Windows, "x", false},
        {Windows, "", false},             {Posix, "/home/a", true},
        {Posix, "/", true},               {Posix, "home/a", false},
        {Posix, R"(C:\x)", false},        {Posix, "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(path_is_absolute(c.path, c.style), c.expected) << c.path;
}

TEST(PathHasParentStep, FindsADotDotComponentOnlyWhereItSeparates) {
    const FlagCase cases[] = {
        {Windows, R"(C:\Root\a\..\..\x)", true},
        {Windows, "C:/Root/../x", true},
        {Windows, R"(C:\Root\..x)", false},
        {Windows, R"(\\?\C:\Root\..\x)", true},
        {Posix, "/root/../x", true},
        {Posix, "/root/..x/x..", false},
        {Posix, R"(/root/a\..\x)", false},  // '\' is an ordinary character here
        {Posix, "/root/a/..", true},
    };
    for (const auto& c : cases) EXPECT_EQ(path_has_parent_step(c.path, c.style), c.expected) << c.path;
}

struct StartCase {
    PathStyle style;
    std::string path;
    std::string base;
    bool expected;
};

TEST(PathStartsWith, ComparesWholeComponents) {
    const StartCase cases[] = {
        {Windows, R"(C:\Root\x)", R"(C:\Root)", true},
        {Windows, R"(c:/Root//x\)", R"(C:\Root\)", true},
        {Windows, R"(C:\Root)", R"(C:\Root)", true},
        {Windows, R"(C:\Root2\x)", R"(C:\Root)", false},
        {Windows, R"(C:\root\x)", R"(C:\Root)", false},
        {Windows, R"(C:\Root\.\x)", R"(C:\Root)", true},
        {Windows, R"(D:\Root\x)", R"(C:\Root)", false},
        {Windows, R"(C:Root\x)", R"(C:\Root)", false},
        {Windows, R"(\\srv\share\Root\x)", R"(\\srv\share\Root)", true},
        {Windows, R"(\\srv\other\Root\x)", R"(\\srv\share\Root)", false},
        {Windows, R"(\\?\C:\Root\x)", R"(C:\Root)", false},
        {Posix, "/home/a/Sync/x", "/home/a/Sync", true},
        {Posix, "/home/a//Sync/./x/", "/home/a/Sync/", true},
        {Posix, "/home/a/Sync2/x", "/home/a/Sync", false},
        {Posix, "/home/a/sync/x", "/home/a/Sync", false},
        {Posix, "home/a/Sync/x", "/home/a/Sync", false},
        {Posix, "/x", "/", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_starts_with(c.path, c.base, c.style), c.expected) << c.path << " / " << c.base;
    }
}

struct ParentCase {
    PathStyle style;
    std::string path;
    std::optional<std::string> expected;
};

TEST(ParentOfPath, DropsTheLastComponentDownToTheRoot) {
    const ParentCase cases[] = {
        {Posix, "/home/a/file", "/home/a"},
        {Posix, "/home/a//b/", "/home/a"},
        {Posix, "/home", "/"},
        {Posix, "/", std::nullopt},
        {Posix, "a", std::nullopt},
        {Posix, "a/b", "a"},
        {Windows, R"(C:\Root\a\f.txt)", R"(C:\Root\a)"},
        {Windows, "C:/Root/f", "C:/Root"},
        {Windows, R"(C:\Root)", R"(C:\)"},
        {Windows, R"(C:\)", std::nullopt},
        {Windows, R"(\\srv\share\x)", R"(\\srv\share\)"},
        {Windows, R"(\\?\C:\Root\x)", R"(\\?\C:\Root)"},
    };
    for (const auto& c : cases) EXPECT_EQ(parent_of_path(c.path, c.style), c.expected) << c.path;
}

struct NamesCase {
    PathStyle style;
    std::string relative;
    std::optional<std::vector<std::string>> expected;
};

TEST(RelativeNames, SplitsUnderEachSystemsSeparatorsAndRefusesWaysOut) {
    using Names = std::vector<std::string>;
    const NamesCase cases[] = {
        {Posix, "docs//a.txt", Names{"docs", "a.txt"}},
        {Posix, "docs/a.txt", Names{"docs", "a.txt"}},
        {Posix, "/etc/passwd", Names{"etc", "passwd"}},
        {Posix, "docs/", Names{"docs"}},
        {Windows, "docs/a.txt", Names{"docs", "a.txt"}},
        {Windows, R"(docs\a.txt)", Names{"docs", "a.txt"}},
        {Posix, "./docs/a.txt", Names{"docs", "a.txt"}},
        {Posix, "", Names{}},
        {Posix, "12:30 notes.txt", Names{"12:30 notes.txt"}},
        {Posix, R"(a\b)", Names{R"(a\b)"}},
        {Posix, R"(docs\..\..\x)", Names{R"(docs\..\..\x)"}},
        {Posix, "docs/../x", std::nullopt},
        {Posix, "..", std::nullopt},
        {Windows, "docs//a.txt", Names{"docs", "a.txt"}},
        {Windows, R"(.\docs\a.txt)", Names{"docs", "a.txt"}},
        {Windows, R"(docs\..\..\x)", std::nullopt},
        {Windows, "docs/../x", std::nullopt},
        {Windows, "C:x", std::nullopt},
        {Windows, "a/12:30.txt", std::nullopt},
        {Posix, std::string("docs/a\0.txt", 11), std::nullopt},
        {Posix, std::string("\0", 1), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto names = relative_names(c.relative, c.style);
        // Its shape, told without the list, agrees with the list.
        const auto shape = relative_shape(c.relative, c.style);
        if (!c.expected) {
            EXPECT_FALSE(names) << c.relative;
            EXPECT_FALSE(shape) << c.relative;
            continue;
        }
        ASSERT_TRUE(names) << c.relative;
        EXPECT_EQ(Names(names->begin(), names->end()), *c.expected) << c.relative;
        ASSERT_TRUE(shape) << c.relative;
        std::string joined;
        for (const auto& name : *c.expected) joined += (joined.empty() ? "" : "/") + name;
        EXPECT_EQ(shape->names_some, !c.expected->empty()) << c.relative;
        EXPECT_EQ(shape->as_written, !c.expected->empty() && joined == c.relative) << c.relative;
    }
}

TEST(NamesBelow, SplitsAPathAfterItsBaseByName) {
    using Names = std::vector<std::string>;
    struct Case {
        PathStyle style;
        std::string path;
        std::string base;
        std::optional<Names> expected;
    };
    const std::vector<Case> cases = {
        {Posix, "/r/docs/a.txt", "/r", Names{"docs", "a.txt"}},
        {Posix, "//r/./docs//a.txt/", "/r/", Names{"docs", "a.txt"}},
        {Posix, "/r", "/r", Names{}},
        {Posix, "/r2/a", "/r", std::nullopt},
        {Posix, "/a", "/r", std::nullopt},
        {Posix, "r/a", "/r", std::nullopt},
        {Posix, "/r/a/../b", "/r", std::nullopt},
        {Posix, "/r/../r/b", "/r/../r", std::nullopt},
        {Posix, std::string("/r/a\0/b", 8), "/r", std::nullopt},
        {Posix, R"(/r/a\b)", "/r", Names{R"(a\b)"}},
        // The base's very text at the start of the path, in its forms.
        {Posix, "/r/./d//a.txt", "/r/./d", Names{"a.txt"}},
        {Posix, "/r/d/a.txt", "/r/d/", Names{"a.txt"}},
        {Posix, "/a/b", "/", Names{"a", "b"}},
        {Posix, "/r/.../a", "/r/...", Names{"a"}},
        {Posix, "/r/.../a", "/r/..", std::nullopt},
        {Posix, "r/d/a", "r/d", Names{"a"}},
        {Windows, R"(C:\R\docs\a.txt)", R"(c:\R)", Names{"docs", "a.txt"}},
        {Windows, R"(C:\R\a\..\b)", R"(C:\R)", std::nullopt},
        {Windows, R"(C:\R\a:b)", R"(C:\R)", std::nullopt},
        {Windows, R"(C:\R2\a)", R"(C:\R)", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names_below(c.path, c.base, c.style), c.expected) << c.path << " below " << c.base;
    }
}

TEST(JoinPath, PutsOneSeparatorOfTheStyleBetween) {
    EXPECT_EQ(join_path("/root", "a", Posix), "/root/a");
    EXPECT_EQ(join_path("/", "a", Posix), "/a");
    EXPECT_EQ(join_path(R"(C:\Root)", "a", Windows), R"(C:\Root\a)");
    EXPECT_EQ(join_path(R"(C:\)", "a", Windows), R"(C:\a)");
    EXPECT_EQ(join_path("C:/Root/", "a", Windows), "C:/Root/a");
}

}  // namespace
}  // namespace murla::platform
