#pragma once
// System error texts: "{system message} (os error {code})".

#include <string>

namespace murla::platform {

// The system's message for an error code with trailing white space removed, then " (os error N)".
std::string os_error_text(int code);

// os_error_text of the calling thread's current errno.
std::string last_os_error_text();

}  // namespace murla::platform
