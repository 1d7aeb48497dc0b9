/*
 * Tests parse_version, its helpers next_version_number and parse_version_numbers, and
 * version_at_least. The cases show parse_version trimming Unicode white space at both ends and
 * dropping any number of leading lowercase 'v's. It then reads dot-separated unsigned 64-bit
 * numbers, each allowed one leading '+', and keeps all text after the first '-' as the
 * pre-release. Any other text gives no version. version_at_least compares the number lists with
 * missing parts counted as zero. On equal numbers, no pre-release ranks above any pre-release, and
 * pre-releases compare as unsigned bytes.
 */
#include "update/version.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace murla::update {
namespace {

// The largest part that parses; one more overflows, and that text is rejected.
constexpr std::uint64_t max64 = std::numeric_limits<std::uint64_t>::max();

TEST(ParseVersion, ReadsTheCoreAndThePreRelease) {
    struct Case {
        std::string text;
        std::optional<Version> version;
    };
    const std::optional<Version> none;
    const std::vector<Case> cases = {
        {"0.1.29", Version{{0, 1, 29}, {}}},
        {"v0.1.29", Version{{0, 1, 29}, {}}},
        {" 0.1.29\n", Version{{0, 1, 29}, {}}},
        {"\t\v\f\r 0.1.29", Version{{0, 1, 29}, {}}},
        {"\xc2\xa0v0.1.29\xe3\x80\x80", Version{{0, 1, 29}, {}}},                 // U+00A0, U+3000
        {"\xc2\x85\xe1\x9a\x80\xe2\x80\x80\xe2\x80\x8a" "1\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\x9f",
         Version{{1}, {}}},                                                           // the rest of the list
        {"vvv1", Version{{1}, {}}},
        {"7", Version{{7}, {}}},
        {"+1.2", Version{{1, 2}, {}}},
        {"1.+2.+3", Version{{1, 2, 3}, {}}},
        {"01.002", Version{{1, 2}, {}}},
        {"0.1.29-rc.1", Version{{0, 1, 29}, "rc.1"}},
        {"1-2-3", Version{{1}, "2-3"}},
        {"1.2-rc \n", Version{{1, 2}, "rc"}},
        {"1.2- rc", Version{{1, 2}, " rc"}},
        {"18446744073709551615", Version{{max64}, {}}},
        {"V0.1.29", none},
        {"0.1.29\xe2\x80\x8b", none},  // U+200B is not white space
        {"1.2.3+build", none},
        {"1..2", none},
        {"1.2.", none},
        {".1", none},
        {"1.2.3-", none},
        {"-rc", none},
        {"", none},
        {"   ", none},
        {"v", none},
        {"++1", none},
        {"+", none},
        {"1.+", none},
        {"1 .2", none},
        {" v 1", none},
        {"1.2a", none},
        {"0x10", none},
        {"1.-2", none},
        {"18446744073709551616", none},
        {"99999999999999999999", none},
        {"\xe0\xa5\xa7", none},  // a digit of another script
        {"1\xff", none},
    };
    // Text is printed in quotes so that failures involving white space stay visible.
    for (const Case& c : cases) EXPECT_EQ(parse_version(c.text), c.version) << "'" << c.text << "'";
}

// Each call consumes one dot-separated part and advances even when that part is empty or not a
// number, returning nullopt for it; after the last part, rest becomes nullopt.
TEST(ParseVersion, NumbersComeOnePartAtATime) {
    std::optional<std::string_view> rest = std::string_view("12.+3..x.4");
    EXPECT_EQ(next_version_number(rest), 12u);
    EXPECT_EQ(rest, std::optional<std::string_view>("+3..x.4"));
    EXPECT_EQ(next_version_number(rest), 3u);
    EXPECT_EQ(next_version_number(rest), std::nullopt);  // the empty part
    EXPECT_EQ(next_version_number(rest), std::nullopt);  // "x"
    EXPECT_EQ(next_version_number(rest), 4u);
    EXPECT_EQ(rest, std::nullopt);
    EXPECT_EQ(next_version_number(rest), std::nullopt);

    // A single bad part, such as the empty one after a trailing dot, fails the whole list.
    EXPECT_EQ(parse_version_numbers("1.2.3"), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(parse_version_numbers(""), std::nullopt);
    EXPECT_EQ(parse_version_numbers("1."), std::nullopt);
}

TEST(VersionAtLeast, ComparesNumbersThenPreReleases) {
    struct Case {
        std::string a;
        std::string b;
        bool at_least;
    };
    // Numbers decide first, so "1.0.0-alpha" beats "0.9". Pre-releases compare bytewise rather
    // than numerically, so "rc.10" is below "rc.9" and "rc" is below "rc.1".
    const std::vector<Case> cases = {
        {"0.1.29", "0.1.29", true},
        {"0.1.29.0", "0.1.29", true},
        {"0.1.29", "0.1.29.0", true},
        {"0.1.29.1", "0.1.29", true},
        {"0.1.29", "0.1.29.1", false},
        {"0.2", "0.1.29", true},
        {"0.1.29", "0.2", false},
        {"0.1.29", "0.1.30", false},
        {"0.1.30", "0.1.29", true},
        {"1", "0.999.999", true},
        {"18446744073709551615", "18446744073709551614", true},
        {"18446744073709551614", "18446744073709551615", false},
        {"0.1.29", "0.1.29-rc.1", true},
        {"0.1.29-rc.1", "0.1.29", false},
        {"0.1.29-rc.1", "0.1.29-rc.1", true},
        {"0.1.29-rc.10", "0.1.29-rc.9", false},
        {"0.1.29-rc.9", "0.1.29-rc.10", true},
        {"1-rc", "1-rc.1", false},
        {"1-rc.1", "1-rc", true},
        {"1-b", "1-a", true},
        {"1-B", "1-a", false},
        {"1-\xc3\xa9", "1-z", true},  // bytes compare unsigned
        {"1.0.1-alpha", "1.0.0", true},
        {"1.0.0-alpha", "0.9", true},
        {"1.0-rc", "1.0.0-rc", true},
    };
    for (const Case& c : cases) {
        const std::optional<Version> a = parse_version(c.a);
        const std::optional<Version> b = parse_version(c.b);
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        EXPECT_EQ(version_at_least(*a, *b), c.at_least) << c.a << " >= " << c.b;
    }
}

}  // namespace
}  // namespace murla::update
