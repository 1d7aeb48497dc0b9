#pragma once
// The values of the current user's Run key: programs started when the user logs in.
//
// Windows: value names under HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run, of
// type REG_SZ, data stored as UTF-16LE with its terminating NUL counted in the byte count. Reading
// asks for the size (string types only), reads into a zeroed buffer of that many 16-bit units
// (a half unit rounded up) plus one, and takes the units up to the first NUL, a lone surrogate
// becoming U+FFFD; a second read that fails gives the empty text. Errors are registry codes; on
// deletion 2 (not there) counts as done.
//
// Linux: XDG autostart entries in $XDG_CONFIG_HOME/autostart (when that is an absolute path),
// else $HOME/.config/autostart. The value "Murla Tray" is the entry "murla-tray.desktop", the
// older value "Murla" is "murla.desktop". A value's data is the text of the entry's Exec= line;
// an entry is a minimal valid desktop entry (Type=Application, Name, Exec,
// X-GNOME-Autostart-enabled=true), stored whole by the caller's file writer. Errors are errno
// values; on deletion ENOENT (not there) counts as done.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace murla::platform {

// Stores a whole file; returns 0 or the system error code. The tray passes its atomic writer.
using WholeFileWriter = std::function<int(const std::filesystem::path& file, std::string_view bytes)>;

// The value's data as text; none when the value is missing or not a text.
std::optional<std::string> run_key_read(std::string_view name);

// Writes the value with the data as text; returns 0 or the system error code. Data holding a
// line break cannot be stored (EINVAL on Linux, where it would break the entry).
int run_key_write(std::string_view name, std::string_view data, const WholeFileWriter& write_file);

// Deletes the value; returns 0 when done or when it was not there, else the system error code.
int run_key_delete(std::string_view name);

// Linux only: the folder of the autostart entries, none without a usable home, and the entry that
// holds a value (none for a name that is not one of the tray's two).
std::optional<std::filesystem::path> autostart_dir();
std::optional<std::filesystem::path> run_value_entry(std::string_view name);

}  // namespace murla::platform
