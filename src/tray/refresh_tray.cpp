/*
 * Formats the refresh's two failure log lines and sends each to the given log, or to the tray's
 * log when none is given.
 */
#include "tray/refresh_tray.h"

#include <fmt/format.h>

#include "log/log.h"

namespace murla::tray {
namespace {

void log_to(const std::function<void(std::string_view)>& log, const std::string& text) {
    // The empty function is tested first, since calling it would throw bad_function_call.
    if (log) {
        log(text);
    } else {
        log::log_line(text);
    }
}

}  // namespace

void log_menu_not_built(const std::function<void(std::string_view)>& log, std::string_view error) {
    log_to(log, fmt::format("cannot build the menu: {}", error));
}

void log_menu_not_set(const std::function<void(std::string_view)>& log, std::string_view error) {
    log_to(log, fmt::format("cannot set the menu: {}", error));
}

}  // namespace murla::tray
