#pragma once
// The grammar of paths the file actions rely on, under the rules of either system.
//
// - Posix (Linux): only '/' separates names; ':' and '\' are ordinary characters of a name
//   ("12:30 notes.txt"). A path is absolute when it begins with '/'. Plain form: the path itself.
//
// The Windows form (only a Windows build needs it; PathStyle::Windows keeps it here so that its
// rules are tested on any machine):
// - a path is an optional prefix (a drive "C:", a share "\\server\share", a device path
//   "\\.\name", or the extended-length prefix "\\?\" in its forms "\\?\C:", "\\?\UNC\server\share"
//   and "\\?\name"), an optional root (the separator right after the prefix) and its names. In an
//   ordinary path '\' and '/' both separate; in an extended-length path only '\' does. A path is
//   absolute when it has a prefix and either a root after it or a prefix other than a bare drive.
//   The plain form turns "\\?\C:\rest" into "C:\" and the names of rest joined by single '\', and
//   "\\?\UNC\server\share\rest" into "\\server\share\" and the names of rest the same way; names
//   are carried over as they are ("." and ".." included); every other path is left as it is.
//
// Comparing (`path_starts_with`): component by component, a run of separators counting as one, a
// "." in the middle of an ordinary path counting for nothing; names compare exactly (case
// included), drive letters without case.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"

namespace murla::platform {

// The plain form (above). Never fails.
std::string plain_path_form(std::string_view path, PathStyle style = native_path_style);

bool path_is_absolute(std::string_view path, PathStyle style = native_path_style);

// Whether the components of `base` are the first components of `path` (a path starts with itself).
bool path_starts_with(std::string_view path, std::string_view base, PathStyle style = native_path_style);

// Whether some component of the path is "..".
bool path_has_parent_step(std::string_view path, PathStyle style = native_path_style);

// The path without its last component; none for a path that is only a root or a prefix, or
// that has a single relative component.
std::optional<std::string> parent_of_path(std::string_view path, PathStyle style = native_path_style);

// The names of a relative path that a person or the page gave (never a daemon-made absolute
// path): empty and "." pieces are dropped. None when a piece is "..", holds a NUL, or (Windows) holds a ':'
// that could name a drive. Posix splits at '/' only; Windows at '/' and '\'.
std::optional<std::vector<std::string_view>> relative_names(std::string_view relative,
                                                            PathStyle style = native_path_style);

// What `relative_names` makes of a path, told without making the list (a snapshot asks it of
// thousands of paths): none when it refuses the path; else whether it gives at least one name, and
// whether those names joined by '/' are the path as written (no piece dropped, no other separator).
struct RelativeShape {
    bool names_some = false;
    bool as_written = false;
};
std::optional<RelativeShape> relative_shape(std::string_view relative, PathStyle style = native_path_style);

// The names of `path` after the components of `base`, when the path starts with it; "." is no
// name. None when the path does not start with the base, when a name after it is "..", holds a
// NUL or (Windows) a ':', or (POSIX) when the base itself has a ".." component.
std::optional<std::vector<std::string>> names_below(std::string_view path, std::string_view base,
                                                    PathStyle style = native_path_style);

// `base` with one more name: the style's separator between them (none doubled).
std::string join_path(std::string_view base, std::string_view name, PathStyle style = native_path_style);

}  // namespace murla::platform
