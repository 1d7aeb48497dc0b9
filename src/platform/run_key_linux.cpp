#include "platform/run_key.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "platform/environment.h"
#include "platform/os_error.h"
#include "platform/read_file.h"

namespace murla::platform {
namespace {

namespace fs = std::filesystem;

struct RunValueEntry {
    std::string_view value_name;
    std::string_view file_name;
};

constexpr std::array run_value_entries = {
    RunValueEntry{"Murla Tray", "murla-tray.desktop"},
    RunValueEntry{"Murla", "murla.desktop"},
};

std::optional<std::string> environment(std::string_view name) {
    std::optional<std::string> value = environment_variable(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The value of a key in the group "Desktop Entry"; none when there is no such key. Keys of other
// groups ("Desktop Action ...") do not count.
std::optional<std::string> main_group_value(std::string_view entry, std::string_view key) {
    bool in_main_group = false;
    while (!entry.empty()) {
        const std::size_t end = entry.find('\n');
        std::string_view line = entry.substr(0, end);
        entry = end == std::string_view::npos ? std::string_view() : entry.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with('[')) {
            in_main_group = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!in_main_group || equals == std::string_view::npos) continue;
        if (trim_blanks(line.substr(0, equals)) == key) return std::string(trim_blanks(line.substr(equals + 1)));
    }
    return std::nullopt;
}

// What makes the desktop pass an autostart entry over: "Hidden=true" (the entry counts as deleted)
// or "X-GNOME-Autostart-enabled=false" (switched off in the desktop's startup settings).
struct SwitchedOffKey {
    std::string_view key;
    std::string_view value;
};
constexpr std::array switched_off_keys = {
    SwitchedOffKey{"Hidden", "true"},
    SwitchedOffKey{"X-GNOME-Autostart-enabled", "false"},
};

// The entry's text; none when there is no entry (or no place for one).
std::optional<std::string> entry_text(std::string_view name) {
    const auto file = run_value_entry(name);
    if (!file) return std::nullopt;
    auto bytes = read_file_if_present(*file);
    if (!bytes || !bytes->has_value()) return std::nullopt;
    return std::move(**bytes);
}

RunKeyError system_error(int code) { return RunKeyError{code, os_error_text(code)}; }

// One argument of an Exec= command: in double quotes, where a quotation mark, a backquote, a
// dollar sign and a backslash take a backslash before them, and a percent sign is doubled, as it
// would start a field code.
std::string exec_argument(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        if (c == '%') quoted += '%';
    }
    quoted += '"';
    return quoted;
}

}  // namespace

std::string run_key_error_message(const RunKeyError& error) {
    return fmt::format("cannot change the autostart entry: {}", error.text);
}

std::string run_value_data_for(const fs::path& program) {
    const std::string& path = program.native();
    // GIO, which starts the entries of GNOME and others, checks that the program exists before
    // it turns "%%" back into "%", so a path holding "%" cannot be the command's first word: the
    // shell starts it instead, given the path as an argument of its own, never as code.
    const std::string command = path.find('%') == std::string::npos
                                    ? exec_argument(path)
                                    : "sh -c " + exec_argument("exec \"$0\"") + " " + exec_argument(path);
    // Then the value is escaped as every text of a desktop entry is: a backslash doubled and the
    // control characters written \n, \t and \r.
    std::string data;
    for (const char c : command) {
        switch (c) {
            case '\\': data += "\\\\"; break;
            case '\n': data += "\\n"; break;
            case '\t': data += "\\t"; break;
            case '\r': data += "\\r"; break;
            default: data += c;
        }
    }
    return data;
}

std::optional<fs::path> autostart_dir() {
    if (auto config = environment("XDG_CONFIG_HOME"); config && config->starts_with('/'))
        return fs::path(*config) / "autostart";
    if (auto home = environment("HOME")) return fs::path(*home) / ".config" / "autostart";
    return std::nullopt;
}

std::optional<fs::path> run_value_entry(std::string_view name) {
    const auto dir = autostart_dir();
    if (!dir) return std::nullopt;
    for (const RunValueEntry& entry : run_value_entries)
        if (entry.value_name == name) return *dir / entry.file_name;
    return std::nullopt;
}

std::optional<std::string> run_key_read(std::string_view name) {
    const auto entry = entry_text(name);
    if (!entry) return std::nullopt;
    return main_group_value(*entry, "Exec");
}

bool run_key_switched_off(std::string_view name) {
    const auto entry = entry_text(name);
    if (!entry) return false;
    return std::any_of(switched_off_keys.begin(), switched_off_keys.end(), [&](const SwitchedOffKey& off) {
        return main_group_value(*entry, off.key) == off.value;
    });
}

RunKeyOutcome run_key_write(std::string_view name, std::string_view data, const WholeFileWriter& write_file) {
    if (data.find_first_of("\r\n") != std::string_view::npos) return system_error(EINVAL);
    const auto file = run_value_entry(name);
    if (!file) return system_error(autostart_dir() ? EINVAL : ENOENT);
    std::error_code made;
    fs::create_directories(file->parent_path(), made);
    if (made) return system_error(made.value());
    const std::string entry = fmt::format(
        "[Desktop Entry]\nType=Application\nName={}\nExec={}\nX-GNOME-Autostart-enabled=true\n", name, data);
    if (Result<void> written = write_file(*file, entry); !written) return RunKeyError{0, written.error()};
    return std::nullopt;
}

RunKeyOutcome run_key_delete(std::string_view name) {
    const auto file = run_value_entry(name);
    if (!file) return std::nullopt;
    if (::unlink(file->c_str()) == 0) return std::nullopt;
    const int code = errno;
    // A folder that cannot hold the entry (a file stands in its place) holds none.
    if (code == ENOENT || code == ENOTDIR) return std::nullopt;
    return system_error(code);
}

}  // namespace murla::platform
