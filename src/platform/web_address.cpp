#include "platform/web_address.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>

namespace murla::platform {
namespace {

bool starts_without_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The next character of valid UTF-8 at `at`, moving past it; none for an ill-formed sequence.
std::optional<char32_t> next_char(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (at + length > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (byte(at + i) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    at += length;
    return c;
}

constexpr std::array<char32_t, 7> unicode_blanks = {0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool is_blank_or_control(char32_t c) {
    if (c <= 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    if (c >= 0x2000 && c <= 0x200A) return true;
    for (const char32_t blank : unicode_blanks) {
        if (c == blank) return true;
    }
    return false;
}

}  // namespace

bool is_web_address(std::string_view text) {
    if (!starts_without_case(text, "https://") && !starts_without_case(text, "http://")) return false;
    for (std::size_t at = 0; at < text.size();) {
        const std::optional<char32_t> c = next_char(text, at);
        if (!c || is_blank_or_control(*c)) return false;
    }
    return true;
}

std::string without_password(std::string_view address) {
    const std::size_t scheme_end = address.find("://");
    if (scheme_end == std::string_view::npos) return std::string(address);
    const std::size_t start = scheme_end + 3;
    // The authority ends at the first '/', '?' or '#'; its user part at its last '@'.
    const std::size_t end = std::min(address.find_first_of("/?#", start), address.size());
    const std::string_view authority = address.substr(start, end - start);
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(address);
    const std::size_t colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos) return std::string(address);
    return fmt::format("{}***{}", address.substr(0, start + colon + 1), address.substr(start + at));
}

std::string not_a_web_address(std::string_view text) {
    return fmt::format("not a web address: {}", without_password(text));
}

}  // namespace murla::platform
