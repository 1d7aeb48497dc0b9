#include "registry/root_id.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace murla::registry {
namespace {

using murla::testing::TempFolder;

TEST(ReadRootId, TrimsUnicodeWhiteSpaceAtBothEnds) {
    struct Case {
        std::string content;
        std::string id;
    };
    const Case cases[] = {
        {"abc", "abc"},
        {"abc\r\n", "abc"},
        {" \t\n\r\v\f", ""},
        {"", ""},
        {"\u00A0abc\u00A0", "abc"},
        {"\u3000abc\u2028\u0085", "abc"},
        {"a b\u00A0c", "a b\u00A0c"},
        {"\u200Babc", "\u200Babc"},
        {"\uFEFFabc", "\uFEFFabc"},
        {"\u00e9t\u00e9\n", "\u00e9t\u00e9"},
    };
    for (const Case& c : cases) {
        TempFolder root;
        murla::testing::write_file(root / ".murla" / "root-id", c.content);
        const auto id = read_root_id(root.path());
        ASSERT_TRUE(id) << id.error();
        EXPECT_EQ(*id, c.id) << c.content;
    }
}

TEST(ReadRootId, FailuresGiveTheReadsError) {
    TempFolder root;
    const auto missing = read_root_id(root / "nowhere");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    const auto no_murla = read_root_id(root.path());
    ASSERT_FALSE(no_murla);
    EXPECT_EQ(no_murla.error(), "No such file or directory (os error 2)");

    std::filesystem::create_directories(root / ".murla" / "root-id");
    const auto folder = read_root_id(root.path());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Is a directory (os error 21)");

    TempFolder bad;
    murla::testing::write_file(bad / ".murla" / "root-id", "abc\xff\n");
    const auto invalid = read_root_id(bad.path());
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error(), "the file is not valid UTF-8");
}

}  // namespace
}  // namespace murla::registry
