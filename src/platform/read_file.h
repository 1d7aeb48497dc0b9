#pragma once
// Reading a small file whole: the registry, a root-id file, the settings and update files, an
// autostart entry.
//
// Only a regular file is read, opened so that nothing can make the reader wait: a named pipe, a
// device or a socket in the file's place is refused at once, as is a file larger than
// `small_file_limit`, far above what any of these files holds. Windows: CreateFileW, then
// GetFileType must be FILE_TYPE_DISK and the attributes must not name a folder. Linux: open
// with O_NONBLOCK and O_NOCTTY, then fstat must show S_IFREG.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace murla::platform {

inline constexpr std::size_t small_file_limit = 64 * 1024 * 1024;

// The reasons of a refusal, each completing "cannot read {}: {}".
inline constexpr std::string_view not_regular_pipe = "it is a named pipe, not a regular file";
inline constexpr std::string_view not_regular_device = "it is a device, not a regular file";
inline constexpr std::string_view not_regular_socket = "it is a socket, not a regular file";
inline constexpr std::string_view not_regular_other = "it is not a regular file";
inline constexpr std::string_view too_large = "it is larger than 64 MiB, far more than such a file holds";

// The file's bytes; none when the file or its folder does not exist; otherwise the reason: the
// system's error text ("{strerror} (os error N)"), also for a folder of that name, or one of
// the refusals above.
Result<std::optional<std::string>> read_file_if_present(const std::filesystem::path& path);

// Whether a file already open is a regular file; otherwise the reason, as above. For writers
// that must not write into a pipe or a device (the log).
Result<void> check_regular_file(int fd);

}  // namespace murla::platform
