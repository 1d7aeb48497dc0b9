#include "json/debug_text.h"

#include <unicode/uchar.h>

#include "json/utf8.h"

namespace murla::daemon {
namespace {

bool needs_code_point_escape(char32_t c) {
    if (c == U' ') return false;
    const auto code = static_cast<UChar32>(c);
    switch (u_charType(code)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SPACE_SEPARATOR:
        case U_PRIVATE_USE_CHAR:
        case U_SURROGATE:
        case U_UNASSIGNED: return true;
        default: return u_hasBinaryProperty(code, UCHAR_GRAPHEME_EXTEND) != 0;
    }
}

}  // namespace

void append_debug_text(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = utf8::next(text, pos);
        switch (c) {
            case U'"': out += "\\\""; continue;
            case U'\\': out += "\\\\"; continue;
            case U'\t': out += "\\t"; continue;
            case U'\n': out += "\\n"; continue;
            case U'\r': out += "\\r"; continue;
            case U'\0': out += "\\0"; continue;
            default: break;
        }
        if (c == utf8::replacement)
            out += "\xEF\xBF\xBD";
        else if (needs_code_point_escape(c))
            fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        else
            out.append(text, start, pos - start);
    }
    out += '"';
}

}  // namespace murla::daemon
