#pragma once
// Paths reach the system as NUL-terminated strings, so a path holding a NUL would name another,
// shorter path there (a file's folder, or a whole root). Every platform call that takes a path
// refuses such a path before anything else, with the text below, and does nothing.

#include <string>
#include <string_view>

#include "platform/result.h"

namespace murla::platform {

bool holds_nul(std::string_view path);

// The path with each NUL written as \0, so that a person sees it.
std::string with_nul_shown(std::string_view path);

// "{} holds a NUL character", filled with the path, each NUL written as \0.
std::string holds_nul_text(std::string_view path);

// Success when the path holds no NUL; else the failure above.
Result<void> refuse_nul(std::string_view path);

}  // namespace murla::platform
