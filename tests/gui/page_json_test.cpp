// The page's JSON texts: how a text is escaped, what an invalid one becomes, and the numbers at
// the ends of their ranges.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "status/page_json.h"

namespace murla::status {
namespace {

// One input text and the exact quoted JSON that serialize_string must produce for it.
struct TextCase {
    std::string text;
    std::string json;
};

// The text in quotes, every byte outside printable ASCII (and the quote and the backslash) as \xNN.
std::ostream& operator<<(std::ostream& out, const TextCase& c) {
    constexpr char digits[] = "0123456789ABCDEF";
    out << '"';
    for (const unsigned char byte : c.text) {
        if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\') {
            out << static_cast<char>(byte);
        } else {
            // byte >> 4 and byte & 0xf pick the two hex digits; for example, 0xC3 prints as \xC3,
            // so failing cases with bad bytes stay legible in the output.
            out << "\\x" << digits[byte >> 4] << digits[byte & 0xf];
        }
    }
    return out << '"';
}

class PageJsonText : public ::testing::TestWithParam<TextCase> {};

TEST_P(PageJsonText, IsEscapedAsJsonRequiresAndNoFurther) {
    // out starts empty, so the comparison sees only what serialize_string wrote.
    std::string out;
    serialize_string(out, GetParam().text);
    EXPECT_EQ(out, GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PageJsonText,
    ::testing::Values(TextCase{"", R"("")"}, TextCase{"plain text", R"("plain text")"},
                      TextCase{"a\"b\\c/d", R"("a\"b\\c/d")"},
                      TextCase{std::string("\b\t\n\f\r\x01\x1f\x7f", 8), R"("\b\t\n\f\r\u0001\u001f)" "\x7f\""},
                      TextCase{std::string("nul\0here", 8), R"("nul\u0000here")"},
                      TextCase{"caf\xc3\xa9 \xf0\x9f\x93\x81", "\"caf\xc3\xa9 \xf0\x9f\x93\x81\""},
                      // Not UTF-8: each bad byte becomes U+FFFD.
                      TextCase{"a\xff" "b\xc3", "\"a\xef\xbf\xbd" "b\xef\xbf\xbd\""},
                      TextCase{"\xed\xa0\x80\"", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\\\"\""}));

// The range ends show that 64-bit members come out as their full decimal digits, both INT64_MIN
// and UINT64_MAX. Members appear in a fixed order.
TEST(PageJson, DeletedListWithEveryKindAndTheEndsOfTheRanges) {
    DeletedListView list;
    list.at = std::numeric_limits<std::int64_t>::min();
    list.at_when = "";
    list.head = std::numeric_limits<std::uint64_t>::max();
    list.items.push_back({"id", 0, -1, "d", "p", daemon::ItemKind::Dir, 0, 1, true, "w", "1 file, 0 bytes"});
    list.items.push_back({"i2", 1, 2, "", "", daemon::ItemKind::Symlink, 3, 0, false, "", "a symlink"});
    list.listed = std::numeric_limits<std::uint64_t>::max();
    list.more = 7;
    list.list = std::numeric_limits<std::uint64_t>::max();
    // The second picked text holds quotes and a 0xff byte, showing that texts inside arrays get
    // the same escaping and replacement as single texts.
    list.picked = {"i2", "\"x\"\xff"};
    EXPECT_EQ(serialize_deleted_list(list),
              R"({"at":-9223372036854775808,"at_when":"","head":18446744073709551615,"items":[)"
              R"({"id":"id","seq":0,"time":-1,"device_name":"d","path":"p","kind":"dir","bytes":0,"files":1,)"
              R"("folder_gone":true,"when":"w","size":"1 file, 0 bytes"},)"
              R"({"id":"i2","seq":1,"time":2,"device_name":"","path":"","kind":"symlink","bytes":3,"files":0,)"
              R"("folder_gone":false,"when":"","size":"a symlink"}],"listed":18446744073709551615,"more":7,)"
              R"("list":18446744073709551615,"picked":["i2","\"x\")" "\xef\xbf\xbd" R"("]})");
    // An empty list still writes every member, as zero, an empty text or an empty array; none is
    // omitted.
    EXPECT_EQ(serialize_deleted_list({}),
              R"({"at":0,"at_when":"","head":0,"items":[],"listed":0,"more":0,"list":0,"picked":[]})");
}

// Each enumerator writes only its fixed quoted text, with nothing between calls, so the
// concatenation shows each value in turn. A missing policy writes bare null.
TEST(PageJson, EnumerationsUseOnlyTheirTexts) {
    std::string out;
    for (Light light : {Light::Synced, Light::Syncing, Light::Waiting, Light::Paused, Light::Error, Light::NotRunning}) {
        serialize_light(out, light);
    }
    EXPECT_EQ(out, R"("synced""syncing""waiting""paused""error""not_running")");
    out.clear();
    for (auto change : {daemon::ChangeKind::Added, daemon::ChangeKind::Changed, daemon::ChangeKind::Metadata,
                        daemon::ChangeKind::Moved, daemon::ChangeKind::Removed, daemon::ChangeKind::Conflict}) {
        serialize_change_kind(out, change);
    }
    EXPECT_EQ(out, R"("added""changed""metadata""moved""removed""conflict")");
    out.clear();
    serialize_policy(out, std::nullopt);
    serialize_policy(out, update::Policy::Notify);
    serialize_clock(out, settings::Clock::H12);
    serialize_direction(out, daemon::Direction::Down);
    serialize_item_kind(out, daemon::ItemKind::File);
    EXPECT_EQ(out, R"(null"notify""12h""down""file")");
}

}  // namespace
}  // namespace murla::status
