#pragma once
// The paths the file actions work on: the plain form of a path, a conflict path checked to lie
// inside its root, and the full path of a change the page names by root id and relative path.

#include <string>
#include <string_view>

#include "platform/paths.h"
#include "platform/result.h"

namespace murla::files {

// The plain form of a path: an extended-length Windows path becomes its ordinary form; every
// other path is returned as it is. Paths shown to people or put on the clipboard are in this form.
std::string normalize_path(std::string_view path, platform::PathStyle style = platform::native_path_style);

// A path as text for people: each NUL written as \0, what is not UTF-8 as U+FFFD.
std::string path_text(std::string_view path);

// "the daemon named {} for a conflict, outside {}: nothing done", with the path and the root.
std::string outside_root_text(std::string_view root, std::string_view path);

// The path, unchanged, when it is absolute, lies strictly inside the root (compared in plain
// form), has no ".." component and holds no NUL; else `outside_root_text`. Where it leads on disk
// is checked apart, right before acting (inside_root.h).
Result<std::string> conflict_path_inside_root(std::string_view root, std::string_view path,
                                              platform::PathStyle style = platform::native_path_style);

// A root's folder and the full path of a change in it.
struct ChangePath {
    std::string root;
    std::string full;

    bool operator==(const ChangePath&) const = default;
};

// The root's folder with the names of `relative` appended; "{} is not a path inside the root"
// (the relative path as given) when a piece is "..", holds a NUL or (Windows) holds a ':'.
Result<std::string> join_inside_root(std::string_view root, std::string_view relative,
                                     platform::PathStyle style = platform::native_path_style);

// Finds the root in the process-wide hub ("that root is no longer in the registry") and joins
// the relative path to its folder. Stops the program when start-up has not made the hub.
Result<ChangePath> resolve_change_path(std::string_view root_id, std::string_view relative);

}  // namespace murla::files
