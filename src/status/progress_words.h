#pragma once
// Short English phrases for numbers: what a sync round is doing and for how long, durations,
// counts with thousands separators, and the size of a deleted item.

#include <cstdint>
#include <string>
#include <string_view>

#include "daemon/records.h"
#include "hub/deleted_list.h"

namespace murla::status {

// The phase's phrase and its count suffix: "uploading, 3 of 40 chunks".
std::string progress_phrase(const daemon::Progress& progress);

// "{phrase}, for {duration}", the duration being now minus the round's start.
std::string format_progress_line(const daemon::Progress& progress, daemon::Time now);

// "59 s", "1 min 0 s", "25 h 1 min"; a negative number counts as 0.
std::string format_duration_short(std::int64_t seconds);

// 1234567 -> "1,234,567".
std::string format_with_thousands(std::uint64_t number);

// "1023 bytes", "1.2 KiB", "3 files, 4.0 MiB", "a symlink".
std::string describe_item_size(const hub::DeletedItemRef& item);

// What a recent change did, in words: "added", "metadata changed", "conflict copy made", ...
std::string_view change_word(daemon::ChangeKind change);

// a - b, held at the ends of the 64-bit range instead of overflowing.
std::int64_t saturating_difference(std::int64_t a, std::int64_t b);

}  // namespace murla::status
