#pragma once
// Paths compared as paths, and the last name of a path, under the rules of either system.
//
// Rules of `same_path`: two paths are equal when their components are equal. Paths with equal
// bytes are always equal.
// - Posix (Linux): only '/' separates. A leading '/' is the root. Repeated separators and a
//   trailing separator count for nothing; a "." component counts for nothing, except a leading
//   one in a path without a root; ".." stays a component of its own; every component compares
//   exactly, case included.
//
// The Windows form (only a Windows build needs it; PathStyle::Windows keeps it here so that its
// rules are tested on any machine):
// - '\' and '/' both separate, with the same rules for repeated and trailing separators,
//   "." and "..". A path may begin with a prefix: a drive "C:" (the letter compares without regard
//   to case; "C:\a" has a root, "C:a" has none), or a share "\\server\share" (which always has a
//   root; server and share compare exactly). A path that begins with the verbatim prefix "\\?\"
//   is split at '\' only, keeps its "." components, and never equals a path without that prefix;
//   a drive right after the verbatim prefix ("\\?\C:\") compares its letter without regard to case.
//   Every other component compares exactly, case included.

#include <optional>
#include <string_view>

namespace murla::platform {

enum class PathStyle { Posix, Windows };

#ifdef _WIN32
inline constexpr PathStyle native_path_style = PathStyle::Windows;
#else
inline constexpr PathStyle native_path_style = PathStyle::Posix;
#endif

bool same_path(std::string_view a, std::string_view b, PathStyle style = native_path_style);

// The last component of the path when it is a plain name: trailing separators and "." components
// are passed over; none for a path that is only a root or a prefix, or whose last component is "..".
std::optional<std::string_view> last_name(std::string_view path, PathStyle style = native_path_style);

}  // namespace murla::platform
