#include "platform/os_error.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

namespace murla::platform {
namespace {

// strerror_r comes in two shapes; both are handled so the build does not depend on feature macros.
[[maybe_unused]] std::string_view message_of(int (*)(int, char*, size_t), int code, char* buffer, size_t size) {
    if (strerror_r(code, buffer, size) != 0) return {};
    return buffer;
}
[[maybe_unused]] std::string_view message_of(char* (*)(int, char*, size_t), int code, char* buffer,
                                             size_t size) {
    return strerror_r(code, buffer, size);
}

}  // namespace

std::string os_error_text(int code) {
    char buffer[256] = {};
    std::string_view text = message_of(&strerror_r, code, buffer, sizeof buffer);
    while (!text.empty() && std::strchr(" \t\r\n\v\f", text.back()) != nullptr) text.remove_suffix(1);
    if (text.empty()) return fmt::format("OS Error {} (strerror_r() found no message) (os error {})", code, code);
    return fmt::format("{} (os error {})", text, code);
}

std::string last_os_error_text() { return os_error_text(errno); }

}  // namespace murla::platform
