/*
 * Reads and writes the tray's settings file and holds the settings in force for the whole process.
 * parse_settings turns the file's text into a Settings, keeping every member other than "clock" as
 * compact JSON so settings_to_json can write it back unchanged. SettingsStore guards the settings
 * and the last load error with one mutex: load replaces both, and write merges the new clock with
 * the kept members, writes the file atomically and only then updates the store. The free functions
 * at the end bind the process-wide store to the file in the user data directory.
 */
#include "settings/settings.h"

#include <array>
#include <system_error>

#include <fmt/format.h>

#include "json/json_document.h"
#include "json/json_writer.h"
#include "json/record_reader.h"
#include "json/utf8.h"
#include "platform/os_error.h"
#include "platform/read_file.h"
#include "registry/atomic_write.h"
#include "registry/user_data_dir.h"
#include "settings/kept_members.h"

namespace murla::json {

template <>
struct EnumSchema<settings::Clock> {
    using C = settings::Clock;
    // One table serves both directions: clock_from_text matches a text against each entry's JSON
    // name, and clock_text returns that name through enum_json_name.
    static constexpr std::array names = {EnumName<C>{"24h", "H24", C::H24}, EnumName<C>{"12h", "H12", C::H12}};
    static constexpr std::optional<EnumName<C>> catch_all{};
    static constexpr bool empty_object = false;
};

}  // namespace murla::json

namespace murla::settings {
namespace {

namespace fs = std::filesystem;

// The file's settings; none when it is absent; "cannot read {}: {}" when it does not read.
Result<std::optional<Settings>> read_settings_file(const fs::path& file) {
    // The outer result fails on a read error. Its inner optional is empty when the file is absent,
    // which gives the caller no settings rather than an error.
    auto bytes = platform::read_file_if_present(file);
    if (!bytes) return fail(fmt::format("cannot read {}: {}", file.string(), bytes.error()));
    if (!bytes->has_value()) return std::optional<Settings>();
    const std::string& text = **bytes;
    // Checked before parsing, so a file of other bytes gets a message about its encoding.
    if (!utf8::is_valid(text)) return fail(fmt::format("cannot read {}: the file is not UTF-8 text", file.string()));
    auto parsed = parse_settings(text);
    if (!parsed) return fail(fmt::format("cannot read {}: {}", file.string(), parsed.error()));
    return std::optional<Settings>(std::move(parsed).value());
}

}  // namespace

std::optional<Clock> clock_from_text(std::string_view text) {
    for (const auto& entry : json::EnumSchema<Clock>::names)
        if (entry.json == text) return entry.value;
    return std::nullopt;
}

std::string_view clock_text(Clock clock) { return json::enum_json_name(clock); }

Result<Settings> parse_settings(std::string_view text) {
    json::ReadError error;
    std::optional<json::Document> doc = json::Document::parse(text, error);
    if (!doc) return fail(json::describe(error, text));
    json::RecordReader reader(true);
    const json::Value root = doc->root();
    if (root.type() != json::Type::Object) {
        reader.wrong_type(root, "struct Settings");
        return fail(json::describe(reader.take_error(), text));
    }
    Settings out;
    bool clock_seen = false;
    // Every member but "clock" goes to rest; insert_or_assign means a name that appears twice
    // keeps its last value.
    for (const json::Value member : root.children()) {
        if (member.key() != "clock") {
            out.rest.insert_or_assign(std::string(member.key()), compact_json(member));
            continue;
        }
        // The duplicate is only recorded on the reader: the reader.error() check on the next step
        // returns it.
        if (clock_seen) reader.fail(member, "duplicate field `clock`");
        clock_seen = true;
        if (reader.error() || !reader.read_enum(member, out.clock)) return fail(json::describe(reader.take_error(), text));
    }
    return out;
}

std::string settings_to_json(const Settings& settings) {
    std::string out;
    json::Writer writer(out, json::Writer::Style::Pretty);
    writer.begin_object();
    writer.key("clock").string(clock_text(settings.clock));
    write_kept_members(writer, settings.rest);
    writer.end_object();
    return out;
}

// The file is read before the lock is taken, so readers of the store wait only for the swap.
// Settings and error are replaced together, so an absent or unreadable file resets the store to
// the defaults.
Result<void> SettingsStore::load(const std::optional<fs::path>& file) {
    Settings loaded;
    std::optional<std::string> error;
    if (file) {
        auto read = read_settings_file(*file);
        if (!read)
            error = read.error();
        else if (read->has_value())
            loaded = std::move(**read);
    }
    {
        std::lock_guard lock(mutex_);
        settings_ = std::move(loaded);
        load_error_ = error;
    }
    if (error) return fail(*error);
    return {};
}

Result<void> SettingsStore::write(Clock clock, const std::optional<fs::path>& file) {
    // The lock is held across the file I/O as well, so two writes run one after the other, each
    // starting from the store the last one left.
    std::lock_guard lock(mutex_);
    Settings next{clock, settings_.rest};
    if (!file) return fail("no home directory to keep the settings in");
    if (load_error_) {
        // The last load failed and left no members to keep. The fault may have passed (a
        // permission or an I/O error): keep what the file holds when it reads now, and replace
        // it only when it still does not.
        auto again = read_settings_file(*file);
        // Only a read that succeeds and finds the file replaces the kept members. If it fails
        // again or the file is gone, the store's own members are written, which are none after a
        // failed load.
        if (again && again->has_value()) next.rest = std::move((*again)->rest);
    }
    const fs::path folder = file->parent_path();
    std::error_code made;
    fs::create_directories(folder, made);
    if (made) return fail(fmt::format("cannot make {}: {}", folder.string(), platform::os_error_text(made.value())));
    auto written = registry::write_file_atomically(*file, settings_to_json(next));
    if (!written) return fail(fmt::format("cannot write {}: {}", file->string(), written.error()));
    // The store changes only after the file is on disk; a successful write also clears the load
    // error.
    settings_ = std::move(next);
    load_error_.reset();
    return {};
}

Clock SettingsStore::clock() const {
    std::lock_guard lock(mutex_);
    return settings_.clock;
}

Settings SettingsStore::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

std::optional<std::string> SettingsStore::load_error() const {
    std::lock_guard lock(mutex_);
    return load_error_;
}

SettingsStore& settings_store() {
    // A function-local static: made on the first call, and its initialisation is thread-safe in
    // C++11 and later.
    static SettingsStore store;
    return store;
}

std::optional<fs::path> settings_file_path() {
    auto dir = registry::user_data_dir();
    if (!dir) return std::nullopt;
    return *dir / "tray.json";
}

Result<void> load_settings() { return settings_store().load(settings_file_path()); }

Clock clock_setting() { return settings_store().clock(); }

Result<void> write_settings_blocking(Clock clock) { return settings_store().write(clock, settings_file_path()); }

}  // namespace murla::settings
