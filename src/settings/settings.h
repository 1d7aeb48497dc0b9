#pragma once
// The tray's own settings, kept in "tray.json" in the user data directory: the clock on which
// times are shown, and every other member of the file, kept as read and written back.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace murla::settings {

// The clock format of shown times.
enum class Clock {
    H24,  // "24h" (the default): times as "%H:%M"
    H12,  // "12h": times as "%-I:%M %p"
};

// Members of a JSON object that the tray does not know: member name -> the member's value as
// compact JSON text. Ordered by name, byte-wise ascending.
using KeptMembers = std::map<std::string, std::string>;

struct Settings {
    Clock clock = Clock::H24;
    KeptMembers rest;

    bool operator==(const Settings&) const = default;
};

// "24h" or "12h" (exactly) as a Clock; anything else is none.
std::optional<Clock> clock_from_text(std::string_view text);
// "24h" or "12h".
std::string_view clock_text(Clock clock);

// The text of "tray.json" as a Settings, or the reader's description of the fault (with its
// line and column).
Result<Settings> parse_settings(std::string_view text);
// The file's bytes: pretty, "clock" first, the kept members after it by name, no final line feed.
std::string settings_to_json(const Settings& settings);

// The settings in force and why the last load failed, behind one lock. Every operation takes the
// file's path, or none when there is no user data directory.
class SettingsStore {
public:
    // Reads the file into the store: the defaults when it is absent, the defaults and the error
    // ("cannot read {}: {}") when it does not read. Returns the error.
    Result<void> load(const std::optional<std::filesystem::path>& file);
    // Writes the file with the new clock and the kept members, then takes both into the store.
    // A failed write changes nothing in the store.
    Result<void> write(Clock clock, const std::optional<std::filesystem::path>& file);

    Clock clock() const;
    Settings settings() const;
    // Why the last load failed; none after a load that read or a write that succeeded.
    std::optional<std::string> load_error() const;

private:
    mutable std::mutex mutex_;
    Settings settings_;
    std::optional<std::string> load_error_;
};

// The process-wide store, made on first use with the defaults.
SettingsStore& settings_store();

// "tray.json" in the user data directory, or none when there is no user data directory.
std::optional<std::filesystem::path> settings_file_path();
// Reads "tray.json" into the process-wide store; returns the error text when it does not read.
Result<void> load_settings();
// The clock of the process-wide store.
Clock clock_setting();
// Writes "tray.json" with the new clock; the body of the page's "set_clock".
Result<void> write_settings_blocking(Clock clock);

}  // namespace murla::settings
