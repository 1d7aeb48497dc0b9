/*
 * Parses the version texts of the updater and the daemons, and orders them. parse_version trims
 * the text, drops the leading "v"s and splits off the pre-release at the first hyphen. It then
 * gives the core to parse_version_numbers, which calls next_version_number once per dotted part
 * until `rest` becomes none. version_at_least compares the number lists first and the pre-releases
 * after them.
 */
#include "update/version.h"

#include <algorithm>
#include <limits>

#include "registry/root_id.h"

namespace murla::update {

// `rest` is the cursor: none means the core is used up, and calling with none gives none.
std::optional<std::uint64_t> next_version_number(std::optional<std::string_view>& rest) {
    if (!rest) return std::nullopt;
    std::string_view part = *rest;
    const std::size_t dot = part.find('.');
    // The last part sets `rest` to none, which ends the caller's loop. "1.2." ends in an empty
    // part, so the empty-part check below refuses it.
    if (dot == std::string_view::npos) {
        rest.reset();
    } else {
        rest = part.substr(dot + 1);
        part = part.substr(0, dot);
    }
    // Only one "+" is dropped; a lone "+" leaves an empty part and fails.
    if (part.starts_with('+')) part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    std::uint64_t value = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (const char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // value*10+digit fits exactly when value <= (max-digit)/10 in integer division, so
        // 18446744073709551615 reads and 18446744073709551616 is refused.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::vector<std::uint64_t>> parse_version_numbers(std::string_view core) {
    std::vector<std::uint64_t> numbers;
    // An empty core gives an empty first part and so none: "v" and "-rc" are not versions.
    std::optional<std::string_view> rest = core;
    while (rest) {
        const std::optional<std::uint64_t> number = next_version_number(rest);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    return numbers;
}

std::optional<Version> parse_version(std::string_view text) {
    text = registry::trim_white_space(text);
    while (text.starts_with('v')) text.remove_prefix(1);
    Version version;
    std::string_view core = text;
    // Only the first hyphen splits: "1.0-rc-2" has the pre-release "rc-2", and "1.0-" is refused.
    if (const std::size_t hyphen = text.find('-'); hyphen != std::string_view::npos) {
        core = text.substr(0, hyphen);
        const std::string_view pre = text.substr(hyphen + 1);
        if (pre.empty()) return std::nullopt;
        version.pre = std::string(pre);
    }
    auto numbers = parse_version_numbers(core);
    if (!numbers) return std::nullopt;
    version.numbers = std::move(*numbers);
    return version;
}

bool version_at_least(const Version& a, const Version& b) {
    const std::size_t count = std::max(a.numbers.size(), b.numbers.size());
    for (std::size_t i = 0; i < count; ++i) {
        // Missing numbers count as 0, so 1.2 and 1.2.0 are each at least the other.
        const std::uint64_t x = i < a.numbers.size() ? a.numbers[i] : 0;
        const std::uint64_t y = i < b.numbers.size() ? b.numbers[i] : 0;
        if (x != y) return x > y;
    }
    // With equal numbers a release is at least anything, and a pre-release is below a release:
    // 0.1.30 vs 0.1.30-rc.1 gives true, and the reverse gives false.
    if (!a.pre) return true;
    if (!b.pre) return false;
    // std::string compares its bytes as unsigned char, a prefix before the longer text.
    return *a.pre >= *b.pre;
}

}  // namespace murla::update
