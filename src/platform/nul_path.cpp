#include "platform/nul_path.h"

#include <fmt/format.h>

namespace murla::platform {

bool holds_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

std::string with_nul_shown(std::string_view path) {
    std::string shown;
    shown.reserve(path.size() + 2);
    for (const char c : path) {
        if (c == '\0') {
            shown += "\\0";
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string holds_nul_text(std::string_view path) {
    return fmt::format("{} holds a NUL character", with_nul_shown(path));
}

Result<void> refuse_nul(std::string_view path) {
    if (holds_nul(path)) return fail(holds_nul_text(path));
    return {};
}

}  // namespace murla::platform
