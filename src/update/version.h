#pragma once
// Version texts as the updater and the daemons write them: dotted unsigned numbers with an
// optional pre-release after the first "-", such as 0.1.29 or v0.1.30-rc.1.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murla::update {

struct Version {
    std::vector<std::uint64_t> numbers;  // the dotted core, at least one
    std::optional<std::string> pre;      // everything after the first "-", never empty

    bool operator==(const Version&) const = default;
};

// White space at both ends and every leading lower-case "v" removed, then the core and the
// pre-release; none when the text is not a version.
std::optional<Version> parse_version(std::string_view text);

// The numbers of a dotted core; none when a part is not a number.
std::optional<std::vector<std::uint64_t>> parse_version_numbers(std::string_view core);

// Takes one part of a dotted core off `rest`: the text up to the next "." (all of it when there is
// none, after which `rest` is none) read as a number: an optional "+", then one or more ASCII
// digits, at most 2^64-1. None when the part is not a number.
std::optional<std::uint64_t> next_version_number(std::optional<std::string_view>& rest);

// Whether `a` is at least as new as `b`: numbers first (a missing number counts as 0), then a
// release above any pre-release of the same numbers, then pre-releases byte by byte.
bool version_at_least(const Version& a, const Version& b);

}  // namespace murla::update
