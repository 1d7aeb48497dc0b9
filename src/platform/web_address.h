#pragma once
// Web addresses that come from outside (a registry's server, a daemon's server or sign-in link):
// which may be handed to the desktop, and how one is shown to people.

#include <string>
#include <string_view>

namespace murla::platform {

// Whether the text is an address the browser may be handed: it begins with "http://" or
// "https://", the scheme matched without regard to case, and holds no blank and no control
// character anywhere (so that nothing after a line break or a blank can be read as a further
// argument or address), and is valid UTF-8. Blanks are the space and the Unicode spaces
// (U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000); control characters
// are U+0000-U+001F and U+007F-U+009F.
bool is_web_address(std::string_view text);

// The address with the password of its user part written as "***" ("https://ann:***@host/"), so
// that it can be shown; any other text as it is.
std::string without_password(std::string_view address);

// "not a web address: {}", filled with the text without its password.
std::string not_a_web_address(std::string_view text);

}  // namespace murla::platform
