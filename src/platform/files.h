#pragma once
// The steps of replacing a whole file through a temporary file beside it. The order of the steps
// and the clean-up after a failure belong to the atomic writer (registry/atomic_write.h); each step
// here reports the system's error text ("{message} (os error N)") of what failed.
//
// Contract:
// - write_new_file: creates the file for writing only, empties it when it exists, writes every
//   byte, flushes them to the disk and closes it; others may read, write and delete it meanwhile.
//   Windows: CreateFileW(GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
//   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL), WriteFile until all is written, FlushFileBuffers,
//   CloseHandle. Linux: open(O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), write until all is
//   written, fsync, close.
// - replace_file: renames `from` over `to`, replacing a file that is there; a reader sees either
//   the old file or the new one. Windows: MoveFileExW(MOVEFILE_REPLACE_EXISTING). Linux: rename.
// - sync_folder: flushes a folder's entries, so that a rename in it reaches the disk.
//   Windows: CreateFileW(FILE_ADD_FILE (2), FILE_SHARE_READ | FILE_SHARE_WRITE |
//   FILE_SHARE_DELETE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS), FlushFileBuffers, CloseHandle.
//   Linux: open(O_RDONLY | O_DIRECTORY | O_CLOEXEC), fsync, close.
// - remove_file: deletes a file; the outcome is not reported. Windows: DeleteFileW. Linux: unlink.
// - current_process_id: Windows: GetCurrentProcessId. Linux: getpid.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace murla::platform {

Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes);
Result<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to);
Result<void> sync_folder(const std::filesystem::path& folder);
void remove_file(const std::filesystem::path& path);
std::uint32_t current_process_id();

}  // namespace murla::platform
