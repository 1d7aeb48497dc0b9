#pragma once
// A text as a JSON string: quoted, with the quotation mark, the reverse solidus and U+0000 to
// U+001F escaped; every other character is written as its UTF-8 bytes.

#include <string>
#include <string_view>

namespace murla::json {

void append_escaped(std::string& out, std::string_view text);

}  // namespace murla::json
