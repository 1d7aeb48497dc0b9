#pragma once
// The vocabulary of the tray menu's item ids: what a click hands back. An id is a head, the word
// before its first ':', and a tail, everything after it (further ':' included); an id without ':'
// is all head. The menu makes its ids here, the glyphs and the clicks read them here, so a word
// is written once.
//
//   "settings", "update", "quit"               top level
//   "recent", "recent:{generation}:{index}"    the "Recent activity" submenu and its lines;
//   "recent:none"                              its disabled line when there are none
//   "menu:deleted", "deleted"                  the "Recently deleted" submenu, its lines
//   "menu:problems", "problems"                the "Problems" submenu, its lines
//   "menu:conflicts", "conflict:{root_id}:{seq}"
//   "note"                                     the lists' disabled notes, empty texts, "And {} more"
//   "open:deleted", "open:problems", "open:conflicts"  each list's last item
//   "root:{root_id}"                           a root's submenu, with two roots or more
//   "sync:", "pause:", "resume:", "folder:", "web:" + root_id    a root's actions
//   "line:{root_id}", "line:registry"          the status lines
//
// Numbers are unsigned decimals; a root_id is put in as it is. A click reads a number as an
// optional '+' and one or more ASCII digits, at most 2^64 - 1.
//
//     const std::string id = menu_ids::with_tail(menu_ids::sync, root.root_id);   // "sync:7f3a"
//     const menu_ids::IdParts parts = menu_ids::split_id(id);          // head "sync", tail "7f3a"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace murla::tray::menu_ids {

// --- Heads ---------------------------------------------------------------------------------------

// Whole ids, and heads that a click also takes with any tail.
inline constexpr std::string_view settings = "settings";
inline constexpr std::string_view update = "update";
inline constexpr std::string_view quit = "quit";
inline constexpr std::string_view deleted = "deleted";
inline constexpr std::string_view problems = "problems";
// No item has it; a click on it opens the window at "conflicts" like the other two lists.
inline constexpr std::string_view conflicts = "conflicts";
inline constexpr std::string_view note = "note";

// Heads followed by a tail ("recent" is also the whole id of its submenu).
inline constexpr std::string_view recent = "recent";
inline constexpr std::string_view menu = "menu";
inline constexpr std::string_view open = "open";
inline constexpr std::string_view conflict = "conflict";
inline constexpr std::string_view root = "root";
inline constexpr std::string_view line = "line";
inline constexpr std::string_view sync = "sync";
inline constexpr std::string_view pause = "pause";
inline constexpr std::string_view resume = "resume";
inline constexpr std::string_view folder = "folder";
inline constexpr std::string_view web = "web";

// --- Fixed ids with a tail -----------------------------------------------------------------------

inline constexpr std::string_view recent_none = "recent:none";
inline constexpr std::string_view menu_deleted = "menu:deleted";
inline constexpr std::string_view menu_problems = "menu:problems";
inline constexpr std::string_view menu_conflicts = "menu:conflicts";
inline constexpr std::string_view open_deleted = "open:deleted";
inline constexpr std::string_view open_problems = "open:problems";
inline constexpr std::string_view open_conflicts = "open:conflicts";
// The registry's line; a root whose root_id is "registry" gets the same id.
inline constexpr std::string_view line_registry = "line:registry";

// --- Making ids ----------------------------------------------------------------------------------

// "{head}:{tail}": a root's submenu, actions and status line take its root_id as the tail.
std::string with_tail(std::string_view head, std::string_view tail);

// "recent:{generation}:{index}".
std::string recent_line_id(std::uint64_t generation, std::size_t index);

// "conflict:{root_id}:{seq}".
std::string conflict_line_id(std::string_view root_id, std::uint64_t seq);

// --- Reading ids ---------------------------------------------------------------------------------

struct IdParts {
    std::string_view head;
    std::string_view tail;      // empty without a ':'
    bool has_colon = false;
    bool operator==(const IdParts&) const = default;
};

// The id split at its first ':'.
IdParts split_id(std::string_view id);

// A number of an id: an optional '+' and one or more ASCII digits, at most 2^64 - 1.
std::optional<std::uint64_t> parse_menu_number(std::string_view text);

// The generation and index of "recent:{}:{}"; none when either is no number.
std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_recent_item_id(std::string_view generation,
                                                                            std::string_view index);

// The root_id (as it is, possibly empty) and seq of "conflict:{}:{}"; none when the seq is no number.
struct ConflictItemId {
    std::string root_id;
    std::uint64_t seq = 0;
    bool operator==(const ConflictItemId&) const = default;
};
std::optional<ConflictItemId> parse_conflict_item_id(std::string_view root, std::string_view seq);

// The tail of a "recent" id read whole: split at its first ':', both parts numbers.
std::optional<std::pair<std::uint64_t, std::uint64_t>> read_recent_tail(std::string_view tail);

// The tail of a "conflict" id read whole: the root_id before its first ':', the seq after it. A
// root_id that holds a ':' therefore does not read back.
std::optional<ConflictItemId> read_conflict_tail(std::string_view tail);

}  // namespace murla::tray::menu_ids
