/*
 * Tests the menu id vocabulary. It checks that the fixed words match their texts, that split_id
 * cuts an id at its first colon into a head, a tail and whether a colon was there, and that ids
 * made by with_tail, recent_line_id and conflict_line_id split and read back to the numbers that
 * built them. It also pins down parse_menu_number, the number reader under read_recent_tail,
 * read_conflict_tail, parse_recent_item_id and parse_conflict_item_id. That reader takes an
 * optional '+' and ASCII digits only, within the 64-bit unsigned range.
 */
#include "tray/menu_ids.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

namespace murla::tray::menu_ids {
namespace {

// 18446744073709551615, the largest 64-bit unsigned value: ids made with it must read back, and
// one more must not parse.
constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();

// The words are the ids the menu has always handed back: a rename here would break every click.
TEST(MenuIds, TheWordsAreTheMenusIds) {
    // Each constant is checked against the literal text it must equal.
    const std::pair<std::string_view, const char*> words[] = {
        {settings, "settings"},       {update, "update"},
        {quit, "quit"},               {deleted, "deleted"},
        {problems, "problems"},       {conflicts, "conflicts"},
        {note, "note"},               {recent, "recent"},
        {menu, "menu"},               {open, "open"},
        {conflict, "conflict"},       {root, "root"},
        {line, "line"},               {sync, "sync"},
        {pause, "pause"},             {resume, "resume"},
        {folder, "folder"},           {web, "web"},
        {recent_none, "recent:none"}, {menu_deleted, "menu:deleted"},
        {menu_problems, "menu:problems"}, {menu_conflicts, "menu:conflicts"},
        {open_deleted, "open:deleted"},   {open_problems, "open:problems"},
        {open_conflicts, "open:conflicts"}, {line_registry, "line:registry"},
    };
    for (const auto& [word, text] : words) EXPECT_EQ(word, text);
}

TEST(MenuIds, SplitAtTheFirstColonOnly) {
    // The flag tells "no colon" from "a colon with an empty tail": "quit" gives false while
    // "open:" gives true with an empty tail. Only the first colon splits, so "conflict:a:b:12"
    // keeps "a:b:12" whole as its tail.
    const std::pair<std::string_view, IdParts> cases[] = {
        {"quit", {"quit", "", false}},
        {"", {"", "", false}},
        {":quit", {"", "quit", true}},
        {"open:", {"open", "", true}},
        {"open:no such tab:x", {"open", "no such tab:x", true}},
        {"conflict:a:b:12", {"conflict", "a:b:12", true}},
    };
    for (const auto& [id, parts] : cases) EXPECT_EQ(split_id(id), parts) << '"' << id << '"';
}

// Each id as the menu makes it, its head and tail, and the numbers a click reads from the tail of
// a "recent" or "conflict" id.
TEST(MenuIds, MadeIdsReadBack) {
    using Pair = std::pair<std::uint64_t, std::uint64_t>;
    // recent and conflict stay nullopt for ids that are not read back, or that must fail to read
    // back.
    struct Case {
        std::string made;
        std::string_view id;
        std::string_view head;
        std::string_view tail;
        std::optional<Pair> recent = std::nullopt;
        std::optional<ConflictItemId> conflict = std::nullopt;
    };
    // Traced example: recent_line_id(7, 0) makes "recent:7:0", which splits into head "recent" and
    // tail "7:0", and read_recent_tail turns that into the pair {7, 0}. conflict_line_id("", 5)
    // keeps the empty root, giving "conflict::5" with tail ":5".
    const Case cases[] = {
        {with_tail(sync, "7f3a9c2e"), "sync:7f3a9c2e", sync, "7f3a9c2e"},
        {with_tail(pause, "7f3a"), "pause:7f3a", pause, "7f3a"},
        {with_tail(resume, "7f3a"), "resume:7f3a", resume, "7f3a"},
        {with_tail(folder, "7f3a"), "folder:7f3a", folder, "7f3a"},
        {with_tail(web, "7f3a"), "web:7f3a", web, "7f3a"},
        {with_tail(root, "a:b"), "root:a:b", root, "a:b"},
        {with_tail(line, "7f3a"), "line:7f3a", line, "7f3a"},
        {with_tail(line, "registry"), line_registry, line, "registry"},
        {with_tail(sync, ""), "sync:", sync, ""},
        {recent_line_id(7, 0), "recent:7:0", recent, "7:0", Pair{7, 0}},
        {recent_line_id(max, 12), "recent:18446744073709551615:12", recent, "18446744073709551615:12",
         Pair{max, 12}},
        {conflict_line_id("d1", 41), "conflict:d1:41", conflict, "d1:41", std::nullopt, ConflictItemId{"d1", 41}},
        {conflict_line_id("", 5), "conflict::5", conflict, ":5", std::nullopt, ConflictItemId{"", 5}},
        {conflict_line_id("d1", max), "conflict:d1:18446744073709551615", conflict, "d1:18446744073709551615",
         std::nullopt, ConflictItemId{"d1", max}},
        // A root_id holding ':' is made as it is, and a click cannot read it back.
        {conflict_line_id("root:odd", 7), "conflict:root:odd:7", conflict, "root:odd:7"},
    };
    // Every made id holds a colon, so the split flag is expected to be true even for "sync:" with
    // its empty tail.
    for (const Case& c : cases) {
        EXPECT_EQ(c.made, c.id);
        EXPECT_EQ(split_id(c.made), (IdParts{c.head, c.tail, true})) << c.id;
        // Only recent and conflict ids carry numbers, so only their tails are read back.
        if (c.head == recent) {
            EXPECT_EQ(read_recent_tail(c.tail), c.recent) << c.id;
        }
        if (c.head == conflict) {
            EXPECT_EQ(read_conflict_tail(c.tail), c.conflict) << c.id;
        }
    }
}

TEST(MenuIds, FixedIdsSplitIntoTheirWords) {
    const std::pair<std::string_view, IdParts> cases[] = {
        {recent_none, {recent, "none", true}},
        {menu_deleted, {menu, deleted, true}},
        {menu_problems, {menu, problems, true}},
        {menu_conflicts, {menu, conflicts, true}},
        {open_deleted, {open, deleted, true}},
        {open_problems, {open, problems, true}},
        {open_conflicts, {open, conflicts, true}},
        {line_registry, {line, "registry", true}},
    };
    for (const auto& [id, parts] : cases) EXPECT_EQ(split_id(id), parts) << id;
    // The fixed "recent:none" row never reads as a line, because "none" is not a number.
    EXPECT_EQ(read_recent_tail(split_id(recent_none).tail), std::nullopt);
}

// Leading zeros are accepted ("007" gives 7). One past the 64-bit maximum, "18446744073709551616",
// overflows and gives nullopt. Signs other than a single leading '+', spaces on either side, hex,
// exponents and non-ASCII digits are all refused.
TEST(MenuNumber, AnOptionalPlusAndAsciiDigitsWithin64Bits) {
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"0", 0},
        {"9", 9},
        {"+9", 9},
        {"007", 7},
        {"18446744073709551615", max},
        {"+18446744073709551615", max},
        {"18446744073709551616", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"-9", std::nullopt},
        {"++9", std::nullopt},
        {" 9", std::nullopt},
        {"9 ", std::nullopt},
        {"9a", std::nullopt},
        {"0x1", std::nullopt},
        {"\xd9\xa3", std::nullopt},  // ARABIC-INDIC DIGIT THREE: a digit, but not an ASCII one
        {"1e3", std::nullopt},
    };
    for (const auto& [text, number] : cases) EXPECT_EQ(parse_menu_number(text), number) << '"' << text << '"';
}

// Both functions take the two parts already separated. A recent id needs both numbers, so either
// one failing gives nullopt. A conflict id parses only its number and keeps the root exactly as
// given, spaces and colons included.
TEST(MenuNumber, RecentIdsNeedTwoNumbersAndConflictIdsKeepTheirRootAsItIs) {
    using Pair = std::pair<std::uint64_t, std::uint64_t>;
    EXPECT_EQ(parse_recent_item_id("+9", "2"), (Pair{9, 2}));
    EXPECT_EQ(parse_recent_item_id("9", ""), std::nullopt);
    EXPECT_EQ(parse_recent_item_id("-9", "2"), std::nullopt);
    EXPECT_EQ(parse_recent_item_id("9", " 2"), std::nullopt);

    EXPECT_EQ(parse_conflict_item_id("", "5"), (ConflictItemId{"", 5}));
    EXPECT_EQ(parse_conflict_item_id(" a:b ", "+5"), (ConflictItemId{" a:b ", 5}));
    EXPECT_EQ(parse_conflict_item_id("r", "18446744073709551616"), std::nullopt);
    EXPECT_EQ(parse_conflict_item_id("r", "abc"), std::nullopt);
}

}  // namespace
}  // namespace murla::tray::menu_ids
