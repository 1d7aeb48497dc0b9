#include "registry/text.h"

#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "json/utf8.h"

namespace murla::registry {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// n distinct characters, cycling through 1-, 2-, 3- and 4-byte ones, so a cut in the wrong place
// or a count of bytes shows.
std::string mixed(std::size_t n, std::size_t from = 0) {
    std::string out;
    for (std::size_t i = from; i < from + n; ++i) {
        static constexpr char32_t bases[] = {U'a', U'\u0430', U'\u4E00', U'\U0001F600'};
        utf8::append(out, bases[i % 4] + static_cast<char32_t>(i / 4 % 26));
    }
    return out;
}

const std::string ellipsis = "\u2026";

TEST(MenuLabel, CutsAtNinetyCharactersAndCleansControlsAndAmpersands) {
    struct Case {
        std::string text;
        std::string label;
    };
    const Case cases[] = {
        {repeat("a", 89), repeat("a", 89)},
        {repeat("a", 90), repeat("a", 90)},
        {repeat("a", 91), repeat("a", 89) + ellipsis},
        {repeat("\u0434", 90), repeat("\u0434", 90)},
        {repeat("\u0434", 100), repeat("\u0434", 89) + ellipsis},
        {repeat("\U0001F600", 91), repeat("\U0001F600", 89) + ellipsis},
        {mixed(91), mixed(89) + ellipsis},
        {"a\tb\nc", "a b c"},
        {"x\u0085y\u009Fz\u00A0", "x y z\u00A0"},
        {std::string("\0\x1f\x7f!", 4), "   !"},
        {"Q&A", "Q&&A"},
        {repeat("a", 89) + "&", repeat("a", 89) + "&&"},
        {"&" + repeat("a", 90), "&&" + repeat("a", 88) + ellipsis},
        {repeat("a", 90) + "&", repeat("a", 89) + ellipsis},
        {"", ""},
        {"a\xff" "b", "a\uFFFDb"},
    };
    for (const Case& c : cases) EXPECT_EQ(menu_label(c.text), c.label) << c.text;

    EXPECT_EQ(menu_label(repeat("\u0434", 100)).size(), 181u);
    EXPECT_EQ(utf8::count_scalars(menu_label(repeat("a", 89) + "&")), 91u);
}

TEST(EllipsizeMiddle, KeepsATextThatFitsAndElseAThirdOfTheStartAndTwoThirdsOfTheEnd) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string shortened;
    };
    const Case cases[] = {
        {mixed(63), 64, mixed(63)},
        {mixed(64), 64, mixed(64)},
        {mixed(65), 64, mixed(21) + ellipsis + mixed(42, 23)},
        {mixed(200), 64, mixed(21) + ellipsis + mixed(42, 158)},
        {"a&b" + repeat("\u0434", 70), 64, "a&b" + repeat("\u0434", 18) + ellipsis + repeat("\u0434", 42)},
        {mixed(10), 4, mixed(1) + ellipsis + mixed(2, 8)},
        {mixed(10), 3, ellipsis + mixed(2, 8)},
        {mixed(10), 2, ellipsis + mixed(1, 9)},
        {mixed(10), 1, ellipsis},
        {mixed(10), 0, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        const std::string got = ellipsize_middle(c.text, c.limit);
        EXPECT_EQ(got, c.shortened) << c.text << " / " << c.limit;
        EXPECT_LE(utf8::count_scalars(got), c.limit);
    }
    EXPECT_EQ(utf8::count_scalars(ellipsize_middle(mixed(65), 64)), 64u);
}

TEST(EllipsizeEnd, KeepsTheStartAndEndsInAnEllipsis) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string shortened;
    };
    const Case cases[] = {
        {mixed(63), 64, mixed(63)},
        {mixed(64), 64, mixed(64)},
        {mixed(65), 64, mixed(63) + ellipsis},
        {mixed(2), 1, ellipsis},
        {mixed(2), 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ellipsize_end(c.text, c.limit), c.shortened) << c.limit;
}

// A line of the menu names a root and says its state: the state stays whole, the name gives way.
TEST(NamedMenuLine, ShortensTheNameInItsMiddleAndTheTextOnlyAtItsEnd) {
    const std::string folder = "Projektunterlagen Kunde M\u00fcller GmbH 2023 - Abschlussbericht und Belege";
    struct Case {
        std::string name;
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        {"Docs", "synced at 14:07", "Docs: synced at 14:07"},
        {mixed(60), mixed(28, 100), mixed(60) + ": " + mixed(28, 100)},  // 90: whole
        {mixed(61), mixed(28, 100), mixed(19) + ellipsis + mixed(40, 21) + ": " + mixed(28, 100)},
        {folder, "sync failed: the disk is full",
         "Projektunterlagen K\u2026GmbH 2023 - Abschlussbericht und Belege: sync failed: the disk is full"},
        {mixed(121), "synced at 14:07", ellipsize_middle(mixed(121), 73) + ": synced at 14:07"},
        // A reason too long for the line is cut at its end; a short name stays whole.
        {"Docs", mixed(200, 100), "Docs: " + mixed(83, 100) + ellipsis},
        {mixed(30), mixed(200, 100), mixed(30) + ": " + mixed(57, 100) + ellipsis},
        // Both long: the name keeps 30 characters, the reason the rest.
        {mixed(100), mixed(100, 200), mixed(9) + ellipsis + mixed(20, 80) + ": " + mixed(57, 200) + ellipsis},
        {mixed(100), mixed(58, 200), mixed(9) + ellipsis + mixed(20, 80) + ": " + mixed(58, 200)},
        {"", "", ": "},
        {"a\xff", "b\xfe", "a\uFFFD: b\uFFFD"},
    };
    for (const Case& c : cases) {
        const std::string line = named_menu_line(c.name, c.text);
        EXPECT_EQ(line, c.line) << c.name << " / " << c.text;
        EXPECT_LE(utf8::count_scalars(line), menu_label_limit);
        EXPECT_EQ(menu_label(line), line) << "a menu keeps the line whole";
    }
}

TEST(RootDisplayName, IsTheLastNameOrElseTheWholePath) {
    using platform::PathStyle;
    struct Case {
        std::string path;
        PathStyle style;
        std::string name;
    };
    const Case cases[] = {
        {"/home/a/Sync", PathStyle::Posix, "Sync"},
        {"/home/a/Sync/", PathStyle::Posix, "Sync"},
        {"/home/a/Sync//.", PathStyle::Posix, "Sync"},
        {"/", PathStyle::Posix, "/"},
        {"/home/a/..", PathStyle::Posix, "/home/a/.."},
        {"..", PathStyle::Posix, ".."},
        {"/home/caf\xc3\xa9", PathStyle::Posix, "caf\u00e9"},
        {"/home/a\xff", PathStyle::Posix, "a\uFFFD"},
        {"/home/a\xff/..", PathStyle::Posix, "/home/a\uFFFD/.."},
        {"D:\\Photos", PathStyle::Windows, "Photos"},
        {"C:\\Users\\a\\Sync\\", PathStyle::Windows, "Sync"},
        {"D:\\", PathStyle::Windows, "D:\\"},
        {"\\\\server\\share\\", PathStyle::Windows, "\\\\server\\share\\"},
        {"C:\\a\\..", PathStyle::Windows, "C:\\a\\.."},
    };
    for (const Case& c : cases) EXPECT_EQ(root_display_name(c.path, c.style), c.name) << c.path;
    EXPECT_EQ(root_display_name(RootEntry{"/srv/Photos/", "id", "", 0}), "Photos");
}

TEST(SplitOnceColon, SplitsAtTheFirstColonOnly) {
    using Parts = std::optional<std::pair<std::string_view, std::string_view>>;
    const struct {
        std::string_view text;
        Parts parts;
    } cases[] = {
        {"conflict:abc:17", std::pair{"conflict", "abc:17"}},
        {"sync:", std::pair{"sync", ""}},
        {":x", std::pair{"", "x"}},
        {"sync:\u0434", std::pair{"sync", "\u0434"}},
        {"quit", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(split_once_colon(c.text), c.parts) << c.text;
}

TEST(PathText, ReplacesWhatIsNotUtf8) {
    EXPECT_EQ(path_text("/srv/caf\xc3\xa9"), "/srv/caf\u00e9");
    EXPECT_EQ(path_text("/srv/\xc3"), "/srv/\uFFFD");
}

TEST(ControlsShown, LineBreaksShowAsAReturnSignAndOtherControlsAsTheReplacement) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain/name.txt", "plain/name.txt"},
        {"a\nb\rc", "a\u23CEb\u23CEc"},
        {"tab\there", "tab\uFFFDhere"},
        {std::string("nul\0x", 5), "nul\uFFFDx"},
        {"del\x7f c1\xC2\x85", "del\uFFFD c1\uFFFD"},
        {"bad\xff", "bad\uFFFD"},
        {"caf\u00e9 \u2192 ok", "caf\u00e9 \u2192 ok"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(controls_shown(text), shown) << text;
}

TEST(AddressText, MasksThePasswordAndKeepsTwoHundredCharacters) {
    EXPECT_EQ(address_text("https://ann:secret@sync.example.org/x"), "https://ann:***@sync.example.org/x");
    EXPECT_EQ(address_text("https://sync.example.org/"), "https://sync.example.org/");
    const std::string shown = address_text("https://ann:pw@s.example/" + std::string(5000, 'a'));
    EXPECT_EQ(utf8::count_scalars(shown), shown_address_limit);
    EXPECT_TRUE(shown.starts_with("https://ann:***@s.example/aaa")) << shown;
}

}  // namespace
}  // namespace murla::registry
