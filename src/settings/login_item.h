#pragma once
// The login item: the tray's value in the current user's Run key, which starts the tray when the
// user logs in, and the value an older version of the tray left under another name.

#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace murla::settings {

inline constexpr std::string_view login_value_name = "Murla Tray";
inline constexpr std::string_view legacy_login_value_name = "Murla";

// The value's text; none when it is missing or not a text. Text that is not valid Unicode gets
// replacement characters.
std::optional<std::string> read_run_value(std::string_view name);

// Deletes the value; a value that is not there counts as deleted.
// Error: the platform's words, "cannot change the Run key: error {}" with the system's code on
// Windows, "cannot change the autostart entry: {}" with the system's error text on Linux.
Result<void> delete_run_value(std::string_view name);

// Whether the older value "Murla" is the tray's: its text, ASCII letters lower-cased, names the
// program file.
bool legacy_login_value_is_ours();

// Switches the login item: first removes the older value when it is the tray's, then deletes
// "Murla Tray" (off) or writes it with the command that starts the program file this process
// started from (on): its path in double quotes.
// Errors: "cannot tell where this is: {}", and the platform's words as above.
Result<void> set_login_item(bool on);

// The body of the page's "set_login".
Result<void> set_login_blocking(bool on);

// Whether the login item counts as on: "Murla Tray" reads as text, or the older value is ours, and
// the desktop has not switched that one off (a value switched off starts nothing).
bool login_item_on();

}  // namespace murla::settings
