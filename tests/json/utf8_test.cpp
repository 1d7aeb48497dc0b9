#include "json/utf8.h"

#include <string>

#include <gtest/gtest.h>

namespace murla::utf8 {
namespace {

// Whether a text passes a limit counts characters, whatever their size in bytes, and an ill-formed
// byte as one, the way the text is cut.
TEST(Utf8, LongerThanCountsCharacters) {
    struct Case {
        std::string text;
        std::size_t limit;
        bool longer;
    };
    const std::string emoji = "😀";
    const Case cases[] = {
        {"", 0, false},
        {"a", 0, true},
        {"abc", 3, false},
        {"abcd", 3, true},
        {"ééé", 3, false},
        {"éééé", 3, true},
        {emoji + emoji + emoji, 3, false},
        {emoji + emoji + emoji + "a", 3, true},
        {"\xff\xfe\xfd", 3, false},
        {"\xff\xfe\xfd\xfc", 3, true},
        {std::string(1000, 'x'), 200, true},  // decided by the size alone
    };
    for (const Case& c : cases) {
        EXPECT_EQ(longer_than(c.text, c.limit), c.longer) << c.text << " / " << c.limit;
        EXPECT_EQ(longer_than(c.text, c.limit), count_scalars(c.text) > c.limit) << c.text;
        EXPECT_EQ(cut(c.text, c.limit).ends_with("…"), c.longer) << c.text;
    }
}

}  // namespace
}  // namespace murla::utf8
