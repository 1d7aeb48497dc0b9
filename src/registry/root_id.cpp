/*
 * Reads a root folder's id from its ".murla/root-id" file. It rejects bytes that are not UTF-8 and
 * trims characters with ICU's Unicode White_Space property from both ends.
 */
#include "registry/root_id.h"

#include <cerrno>

#include <unicode/uchar.h>

#include "json/utf8.h"
#include "platform/os_error.h"
#include "platform/read_file.h"

namespace murla::registry {

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = text.size();
    // begin starts past the end and end at 0. An empty or all-white text then gives begin >= end
    // and an empty view; " ab " gives begin 1 and end 3, so "ab".
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        const char32_t c = utf8::next(text, pos);
        if (u_isUWhiteSpace(static_cast<UChar32>(c))) continue;
        if (begin == text.size()) begin = at;
        end = pos;
    }
    return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

Result<std::string> read_root_id(const std::filesystem::path& folder) {
    auto bytes = platform::read_file_if_present(folder / ".murla" / "root-id");
    if (!bytes) return std::move(bytes).take_error();
    if (!bytes->has_value()) return fail(platform::os_error_text(ENOENT));
    const std::string& text = **bytes;
    if (!utf8::is_valid(text)) return fail("the file is not valid UTF-8");
    return std::string(trim_white_space(text));
}

}  // namespace murla::registry
