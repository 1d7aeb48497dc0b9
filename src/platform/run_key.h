#pragma once
// The values of the current user's Run key: programs started when the user logs in.
//
// Windows: value names under HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run, of
// type REG_SZ, data stored as UTF-16LE with its terminating NUL counted in the byte count. Reading
// asks for the size (string types only), reads into a zeroed buffer of that many 16-bit units
// (a half unit rounded up) plus one, and takes the units up to the first NUL, a lone surrogate
// becoming U+FFFD; a second read that fails gives the empty text. The data that starts a program
// is its path between double quotes. Errors are registry codes, worded "cannot change the Run
// key: error {}" with the code in decimal; on deletion 2 (not there) counts as done.
//
// Linux: XDG autostart entries in $XDG_CONFIG_HOME/autostart (when that is an absolute path),
// else $HOME/.config/autostart. The value "Murla Tray" is the entry "murla-tray.desktop", the
// older value "Murla" is "murla.desktop". A value's data is the text of the entry's Exec= line,
// as it stands in the file; an entry is a minimal valid desktop entry (Type=Application, Name,
// Exec, X-GNOME-Autostart-enabled=true), stored whole by the caller's file writer. The data that
// starts a program is its path as one argument in double quotes with the desktop-entry escapes;
// a path holding "%" is handed to `sh -c 'exec "$0"'` as its own argument, as GIO looks for the
// program before it undoes the escape "%%". Only keys of the group "[Desktop Entry]" count.
//
// A value can be there and yet switched off by the desktop, so that nothing starts at login.
// Windows: its data under ...\Explorer\StartupApproved\Run of the same name begins with an odd
// byte (Task Manager and Settings write 3 there); writing the value deletes that data, so the
// value starts again. Linux: the entry holds "Hidden=true" (under the autostart rules it counts as
// deleted) or "X-GNOME-Autostart-enabled=false" (what the desktop's startup settings write);
// writing the value writes the whole entry anew, without them.
// Errors are errno values with the system's text, worded "cannot change the autostart entry: {}"
// with that text; on deletion ENOENT or ENOTDIR (no folder that could hold the entry) counts as
// done.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace murla::platform {

// Why a value could not be changed: the system's code, kept as a value (0 when the failure came
// as a text only, from the caller's file writer), and the system's error text.
struct RunKeyError {
    int code = 0;
    std::string text;  // "{message} (os error N)"
};
// Done, or the error.
using RunKeyOutcome = std::optional<RunKeyError>;

// The words for people: "cannot change the Run key: error {}" (Windows), "cannot change the
// autostart entry: {}" (Linux).
std::string run_key_error_message(const RunKeyError& error);

// Stores a whole file; returns success or the system's error text. The tray passes its atomic
// writer.
using WholeFileWriter = std::function<Result<void>(const std::filesystem::path& file, std::string_view bytes)>;

// The value's data that starts `program` with no arguments.
std::string run_value_data_for(const std::filesystem::path& program);

// The value's data as text; none when the value is missing or not a text.
std::optional<std::string> run_key_read(std::string_view name);

// Whether the value is there but switched off by the desktop (see above); false when it is not there.
bool run_key_switched_off(std::string_view name);

// Writes the value with the data as text, switched on. Data holding a line break cannot be stored (EINVAL on
// Linux, where it would break the entry).
RunKeyOutcome run_key_write(std::string_view name, std::string_view data, const WholeFileWriter& write_file);

// Deletes the value; done also when it was not there.
RunKeyOutcome run_key_delete(std::string_view name);

// Linux only: the folder of the autostart entries, none without a usable home, and the entry that
// holds a value (none for a name that is not one of the tray's two).
std::optional<std::filesystem::path> autostart_dir();
std::optional<std::filesystem::path> run_value_entry(std::string_view name);

}  // namespace murla::platform
