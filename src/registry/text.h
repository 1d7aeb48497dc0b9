#pragma once
// Small text operations shared by the tray's words and menus. Texts are UTF-8; every count and
// limit is in characters (Unicode scalar values), never bytes. An ill-formed UTF-8 sequence counts
// as one character per byte and comes out as U+FFFD. "…" is U+2026, one character.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/paths.h"
#include "registry/root_entry.h"

namespace murla::registry {

inline constexpr std::size_t menu_label_limit = 90;
inline constexpr std::size_t menu_place_limit = 64;  // what the hub loop passes to ellipsize_middle

// At most `limit` characters: a longer text keeps its first limit - 1 characters and ends in "…".
std::string ellipsize_end(std::string_view text, std::size_t limit);

// At most `limit` characters: a longer text keeps its first limit - k - 1 characters, "…", and its
// last k characters, where k = 2 * limit / 3 (rounded down).
std::string ellipsize_middle(std::string_view text, std::size_t limit);

// A text fit for a native menu item: control characters (U+0000-U+001F, U+007F-U+009F) become
// spaces, a text of more than 90 characters is cut to 89 and "…", then every '&' is doubled (the
// added '&' do not count against the 90).
std::string menu_label(std::string_view text);

// The longest server address shown (the window's card, the "--probe" report, a refusal).
inline constexpr std::size_t shown_address_limit = 200;

// A server's address as people see it: its password written as "***" (platform/web_address.h),
// then cut by `ellipsize_middle` to at most `shown_address_limit` characters.
std::string address_text(std::string_view address);

// The text with each control character made visible, where it would otherwise show as a blank or
// nothing: a line feed or carriage return as "⏎" (U+23CE), any other (U+0000-U+001F,
// U+007F-U+009F) and anything not valid UTF-8 as U+FFFD. What a row shows of a name holding them.
std::string controls_shown(std::string_view text);
// Whether every byte is printable ASCII (0x20-0x7E): `controls_shown` leaves such a text as it is.
bool is_printable_ascii(std::string_view text);

// "{name}: {text}" as one menu line of at most 90 characters (menu_label then leaves it whole):
// the text, which says what the line is about (a root's state and its reason, a problem, a note),
// stays whole and the name is shortened in its middle instead, down to 30 characters; a text too
// long even then is cut at its end.
inline constexpr std::size_t menu_line_shortest_name = 30;
std::string named_menu_line(std::string_view name, std::string_view text);

// The name a root is shown under: the last plain name of its folder's path (trailing separators
// and "." passed over), or the whole path when it has none ("/", "C:\", "a/.."); U+FFFD stands for
// anything that is not valid UTF-8.
std::string root_display_name(std::string_view path, platform::PathStyle style = platform::native_path_style);
inline std::string root_display_name(const RootEntry& entry) { return root_display_name(entry.path); }

// The text before the first ':' and the text after it (which may hold further colons); none when
// the text holds no ':'.
std::optional<std::pair<std::string_view, std::string_view>> split_once_colon(std::string_view text);

// A path as text for people, with U+FFFD for anything that is not valid UTF-8.
std::string path_text(const std::filesystem::path& path);

}  // namespace murla::registry
