/*
 * Shapes text for the tray, counting in Unicode scalars. It cuts text with an ellipsis at the end
 * or in the middle, builds menu labels with controls blanked and '&' doubled, makes control
 * characters visible, and builds "name: text" lines that shorten the name before the text. Each
 * walks the UTF-8 with utf8::next and rebuilds it with utf8::append.
 */
#include "registry/text.h"

#include <algorithm>

#include "json/utf8.h"
#include "platform/web_address.h"

namespace murla::registry {
namespace {

constexpr char32_t ellipsis = U'\u2026';

// C0 controls, then DEL and the C1 controls.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Appends the characters [from, to) of text, counted from the character at `pos` with index `at`;
// `pos` and `at` end at `to`.
void copy_characters(std::string& out, std::string_view text, std::size_t& pos, std::size_t& at, std::size_t from,
                     std::size_t to) {
    // pos and at advance together, so a second call continues where the first stopped.
    for (; at < to; ++at) {
        const char32_t c = utf8::next(text, pos);
        if (at >= from) utf8::append(out, c);
    }
}

}  // namespace

std::string ellipsize_end(std::string_view text, std::size_t limit) {
    const std::size_t count = utf8::count_scalars(text);
    // A text within the limit is only repaired, never cut.
    if (count <= limit) return utf8::make_valid(text);
    std::string out;
    if (limit == 0) return out;
    out.reserve(text.size());
    std::size_t pos = 0;
    std::size_t at = 0;
    // limit - 1 characters plus the ellipsis make exactly limit; limit 5 on "abcdefg" gives
    // "abcd…".
    copy_characters(out, text, pos, at, 0, limit - 1);
    utf8::append(out, ellipsis);
    return out;
}

std::string ellipsize_middle(std::string_view text, std::size_t limit) {
    const std::size_t count = utf8::count_scalars(text);
    if (count <= limit) return utf8::make_valid(text);
    std::string out;
    if (limit == 0) return out;
    // For limit 10: 10 / 3 * 2 = 6, plus 10 % 3 * 2 / 3 = 0, so tail 6, the same as 2 * 10 / 3 =
    // 6. Limit 1 gives tail 0.
    const std::size_t tail = limit / 3 * 2 + limit % 3 * 2 / 3;  // 2 * limit / 3, without overflow
    // head + tail + 1 = limit. With limit 10 and a 20-character text, characters 0-2 are kept,
    // then "…", then characters 14-19.
    const std::size_t head = limit - tail - 1;
    out.reserve(text.size());
    std::size_t pos = 0;
    std::size_t at = 0;
    copy_characters(out, text, pos, at, 0, head);
    utf8::append(out, ellipsis);
    // The middle is still decoded, since copy_characters appends only from `from` on while
    // advancing pos.
    copy_characters(out, text, pos, at, count - tail, count);
    return out;
}

std::string address_text(std::string_view address) {
    return ellipsize_middle(platform::without_password(address), shown_address_limit);
}

bool is_printable_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

std::string controls_shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = utf8::next(text, pos);
        if (c == '\n' || c == '\r') {
            utf8::append(out, U'\u23CE');
        } else {
            utf8::append(out, is_control(c) ? utf8::replacement : c);
        }
    }
    return out;
}

std::string menu_label(std::string_view text) {
    const bool cut = utf8::count_scalars(text) > menu_label_limit;
    // keep is 89 when the text is cut, so the ellipsis makes 90. The loop also stops when the
    // bytes run out.
    const std::size_t keep = cut ? menu_label_limit - 1 : menu_label_limit;
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t pos = 0;
    for (std::size_t at = 0; at < keep && pos < text.size(); ++at) {
        const char32_t c = utf8::next(text, pos);
        if (c == '&') {
            // The extra '&' is not counted in `at`, so doubling never shortens the visible text.
            out += "&&";
        } else {
            utf8::append(out, is_control(c) ? U' ' : c);
        }
    }
    if (cut) utf8::append(out, ellipsis);
    return out;
}

std::string named_menu_line(std::string_view name, std::string_view text) {
    constexpr std::size_t colon = 2;  // ": "
    const std::size_t name_count = utf8::count_scalars(name);
    const std::size_t text_count = utf8::count_scalars(text);
    std::string shown_name;
    if (name_count + colon + text_count <= menu_label_limit) {
        shown_name = utf8::make_valid(name);
    } else {
        // left is the room the whole text leaves for the name, but the name keeps at least 30
        // characters, or all of its own if shorter. A 40-character name with an 80-character text
        // gets 30, and the text is cut to 90 - 2 - 30 = 58.
        const std::size_t left = text_count < menu_label_limit - colon ? menu_label_limit - colon - text_count : 0;
        shown_name = ellipsize_middle(name, std::max(left, std::min(name_count, menu_line_shortest_name)));
    }
    // At most 88 characters remain in shown_name on either branch, so this subtraction cannot
    // wrap.
    const std::size_t room = menu_label_limit - colon - utf8::count_scalars(shown_name);
    return shown_name + ": " + ellipsize_end(text, room);
}

std::string root_display_name(std::string_view path, platform::PathStyle style) {
    if (const auto name = platform::last_name(path, style)) return utf8::make_valid(*name);
    return utf8::make_valid(path);
}

std::optional<std::pair<std::string_view, std::string_view>> split_once_colon(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    // The colon itself is in neither part.
    return std::pair{text.substr(0, colon), text.substr(colon + 1)};
}

std::string path_text(const std::filesystem::path& path) { return utf8::make_valid(path.native()); }

}  // namespace murla::registry
