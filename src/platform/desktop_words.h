#pragma once
// Texts for people that name a part of the desktop. On Windows they name the Windows component;
// on Linux they name its counterpart, so that a person reads what is really there.

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace murla::platform {

// --- Linux ------------------------------------------------------------------------------------
#ifndef _WIN32
// The program that shows files and folders.
inline constexpr std::string_view file_manager = "the file manager";

// The default program for a target cannot be started: filled with the target and the desktop's
// (GIO's) message.
inline std::string could_not_open(std::string_view target, std::string_view reason) {
    return fmt::format("the desktop could not open {}: {}", target, reason);
}

// The file manager took the request to show an item but gave no answer within its limit.
inline std::string file_manager_did_not_answer(int seconds) {
    return fmt::format("{} did not answer within {} s", file_manager, seconds);
}
#endif

// --- Only a Windows build: the Windows components' names --------------------------------------
#ifdef _WIN32
inline constexpr std::string_view file_manager = "Explorer";

// Filled with the target and the shell's returned value in decimal.
inline std::string could_not_open(std::string_view target, std::string_view reason) {
    return fmt::format("Windows could not open {}: error {}", target, reason);
}
#endif

// --- Both systems -----------------------------------------------------------------------------

// The file manager cannot be started (or, on Linux, asked): filled with the system's error text.
inline std::string cannot_start_file_manager(std::string_view reason) {
    return fmt::format("cannot start {}: {}", file_manager, reason);
}

}  // namespace murla::platform
