#include "platform/paths.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace murla::platform {
namespace {

struct PathPair {
    PathStyle style;
    std::string a;
    std::string b;
    bool equal;
};

TEST(SamePath, ComparesComponentsUnderEachSystemsRules) {
    using enum PathStyle;
    const PathPair cases[] = {
        {Posix, "/home/a/Sync", "/home/a/Sync", true},
        {Posix, "/home//a/Sync/", "/home/a/Sync", true},
        {Posix, "/home/a/./Sync/.", "/home/a/Sync", true},
        {Posix, "/", "//", true},
        {Posix, "a/", "a", true},
        {Posix, "./a", "a", false},
        {Posix, "./a", ".//a/", true},
        {Posix, "/home/A", "/home/a", false},
        {Posix, "/a/../b", "/b", false},
        {Posix, "a/..", "a", false},
        {Posix, "/a", "a", false},
        {Posix, "a\\b", "a/b", false},
        {Posix, "C:\\Sync", "c:\\Sync", false},
        {Windows, "C:\\Users\\a\\Sync", "c:/Users/a/Sync/", true},
        {Windows, "C:\\Users\\a\\Sync", "C:\\Users\\a\\\\Sync\\", true},
        {Windows, "C:\\Users\\A", "C:\\Users\\a", false},
        {Windows, "C:\\a", "C:a", false},
        {Windows, "D:\\", "D:", false},
        {Windows, "d:\\", "D:/", true},
        {Windows, "C:\\a\\.\\b", "C:\\a\\b", true},
        {Windows, "C:\\a\\..\\b", "C:\\b", false},
        {Windows, ".\\a", "a", false},
        {Windows, "a\\\\b", "a/b", true},
        {Windows, "\\a", "/a", true},
        {Windows, "\\a", "a", false},
        {Windows, "\\\\server\\share\\x", "//server/share/x/", true},
        {Windows, "\\\\server\\share", "\\\\server\\share\\", true},
        {Windows, "\\\\Server\\share", "\\\\server\\share", false},
        {Windows, "\\\\?\\C:\\a", "C:\\a", false},
        {Windows, "\\\\?\\C:\\a", "\\\\?\\c:\\a\\", true},
        {Windows, "\\\\?\\C:\\a\\\\b", "\\\\?\\C:\\a\\b", true},
        {Windows, "\\\\?\\C:\\a\\.\\b", "\\\\?\\C:\\a\\b", false},
        {Windows, "\\\\?\\C:\\a/b", "\\\\?\\C:\\a\\b", false},
        {Windows, "\\\\?\\C:\\a\\.", "\\\\?\\C:\\a\\.", true},
    };
    for (const PathPair& c : cases) {
        EXPECT_EQ(same_path(c.a, c.b, c.style), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(same_path(c.b, c.a, c.style), c.equal) << c.b << " vs " << c.a;
    }
}

TEST(SamePath, NativeRulesOnThisMachineAreLinuxRules) {
    EXPECT_TRUE(same_path("/srv/x//", "/srv/x"));
    EXPECT_FALSE(same_path("/srv/X", "/srv/x"));
    EXPECT_FALSE(same_path("/srv\\x", "/srv/x"));
}

struct LastNameCase {
    PathStyle style;
    std::string path;
    std::optional<std::string> name;
};

TEST(LastName, IsTheLastPlainComponent) {
    using enum PathStyle;
    const LastNameCase cases[] = {
        {Posix, "/home/a/Sync", "Sync"},
        {Posix, "/home/a/Sync//", "Sync"},
        {Posix, "/home/a/Sync/.", "Sync"},
        {Posix, "Sync", "Sync"},
        {Posix, "/", std::nullopt},
        {Posix, "/a/..", std::nullopt},
        {Posix, ".", std::nullopt},
        {Posix, "", std::nullopt},
        {Posix, "./", std::nullopt},
        {Posix, "..", std::nullopt},
        {Posix, "a/./.", "a"},
        {Posix, "//x", "x"},
        {Posix, "/a/b/./", "b"},
        {Posix, "a/../b", "b"},
        {Posix, "/a/.../", "..."},
        {Windows, "D:\\Photos", "Photos"},
        {Windows, "C:\\Users\\a\\Sync\\", "Sync"},
        {Windows, "C:/Users/a/Sync/./", "Sync"},
        {Windows, "D:\\", std::nullopt},
        {Windows, "D:", std::nullopt},
        {Windows, "\\\\server\\share", std::nullopt},
        {Windows, "\\\\server\\share\\x", "x"},
        {Windows, "\\\\?\\D:\\Photos", "Photos"},
        {Windows, "C:\\a\\..", std::nullopt},
    };
    for (const LastNameCase& c : cases) {
        const auto name = last_name(c.path, c.style);
        EXPECT_EQ(name ? std::optional<std::string>(*name) : std::nullopt, c.name) << c.path;
    }
}

}  // namespace
}  // namespace murla::platform
