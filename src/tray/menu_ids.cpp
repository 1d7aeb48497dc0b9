/*
 * Builds and reads the tray menu's item ids. The makers join a head and a tail with ':' or format
 * numbered lines. The readers split at the first colon and parse unsigned decimals, rejecting
 * overflow rather than truncating it.
 */
#include "tray/menu_ids.h"

#include <fmt/format.h>

#include "registry/text.h"

namespace murla::tray::menu_ids {

std::string with_tail(std::string_view head, std::string_view tail) {
    std::string id;
    // Reserving the exact size lets the three appends allocate at most once.
    id.reserve(head.size() + 1 + tail.size());
    id.append(head).append(1, ':').append(tail);
    return id;
}

std::string recent_line_id(std::uint64_t generation, std::size_t index) {
    return fmt::format("{}:{}:{}", recent, generation, index);
}

std::string conflict_line_id(std::string_view root_id, std::uint64_t seq) {
    return fmt::format("{}:{}:{}", conflict, root_id, seq);
}

IdParts split_id(std::string_view id) {
    if (auto split = registry::split_once_colon(id)) return {split->first, split->second, true};
    return {id, {}, false};
}

std::optional<std::uint64_t> parse_menu_number(std::string_view text) {
    // The '+' is dropped first, so "+" alone is left empty and fails, while "+12" reads 12.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Each digit multiplies by ten and then adds, with both steps checked:
        // "18446744073709551615" reads 2^64 - 1, and "18446744073709551616" fails.
        if (__builtin_mul_overflow(value, std::uint64_t{10}, &value) ||
            __builtin_add_overflow(value, static_cast<std::uint64_t>(c - '0'), &value)) {
            return std::nullopt;
        }
    }
    return value;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_recent_item_id(std::string_view generation,
                                                                            std::string_view index) {
    const std::optional<std::uint64_t> g = parse_menu_number(generation);
    const std::optional<std::uint64_t> i = parse_menu_number(index);
    // Both parts must parse, so generation "3" with index "x" gives none.
    if (!g || !i) return std::nullopt;
    return std::pair{*g, *i};
}

std::optional<ConflictItemId> parse_conflict_item_id(std::string_view root, std::string_view seq) {
    const std::optional<std::uint64_t> number = parse_menu_number(seq);
    if (!number) return std::nullopt;
    return ConflictItemId{std::string(root), *number};
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> read_recent_tail(std::string_view tail) {
    // Only the first ':' splits, so a third part stays in the index and fails the digit check:
    // "4:2:9" gives none.
    const auto split = registry::split_once_colon(tail);
    if (!split) return std::nullopt;
    return parse_recent_item_id(split->first, split->second);
}

std::optional<ConflictItemId> read_conflict_tail(std::string_view tail) {
    const auto split = registry::split_once_colon(tail);
    if (!split) return std::nullopt;
    return parse_conflict_item_id(split->first, split->second);
}

}  // namespace murla::tray::menu_ids
