#pragma once
// The tray's log: one line per event, to standard error after "murla-tray: " and to "tray.log"
// in the user data directory after the local time. Best effort: it never fails its caller.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace murla::log {

// A "tray.log" longer than this is moved to "tray.log.old" before the next line.
inline constexpr std::uintmax_t max_log_bytes = 1'048'576;

// Writes one message to standard error and to "tray.log" in the user data directory. Takes no
// lock and keeps nothing open: the file is opened and closed for every line.
void log_line(std::string_view message);

// The same, into the log of `data_dir` (none: standard error only), stamped with `now`.
void log_line_in(const std::optional<std::filesystem::path>& data_dir, std::string_view message, std::time_t now);

// "%Y-%m-%d %H:%M:%S" of `now` in the local time zone.
std::string local_time_stamp(std::time_t now);

}  // namespace murla::log
