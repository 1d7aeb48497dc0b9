#include "platform/run_key.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "platform/environment.h"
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

// The value of the key "Exec" in the group "Desktop Entry"; none when there is no such key.
std::optional<std::string> exec_line(std::string_view entry) {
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
        if (trim_blanks(line.substr(0, equals)) == "Exec") return std::string(trim_blanks(line.substr(equals + 1)));
    }
    return std::nullopt;
}

}  // namespace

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
    const auto file = run_value_entry(name);
    if (!file) return std::nullopt;
    auto bytes = read_file_if_present(*file);
    if (!bytes || !bytes->has_value()) return std::nullopt;
    return exec_line(**bytes);
}

int run_key_write(std::string_view name, std::string_view data, const WholeFileWriter& write_file) {
    if (data.find_first_of("\r\n") != std::string_view::npos) return EINVAL;
    const auto file = run_value_entry(name);
    if (!file) return autostart_dir() ? EINVAL : ENOENT;
    std::error_code made;
    fs::create_directories(file->parent_path(), made);
    if (made) return made.value();
    const std::string entry = fmt::format(
        "[Desktop Entry]\nType=Application\nName={}\nExec={}\nX-GNOME-Autostart-enabled=true\n", name, data);
    return write_file(*file, entry);
}

int run_key_delete(std::string_view name) {
    const auto file = run_value_entry(name);
    if (!file) return 0;
    if (::unlink(file->c_str()) == 0 || errno == ENOENT) return 0;
    return errno;
}

}  // namespace murla::platform
