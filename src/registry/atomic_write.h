#pragma once
// The atomic file writer: every file the tray writes is replaced whole, so that a reader sees the
// old bytes or the new ones, never a mixture, and a crash never leaves the target half written.
//
// Steps, in this order:
// 1. Split the target into its folder and its file name.
// 2. The temporary file is "{name}.{pid}.new" in that folder: the file name as text (U+FFFD for
//    what is not valid UTF-8) and this process's id in decimal.
// 3. Create the temporary file (emptying one left behind), write every byte, flush it to the disk,
//    close it.
// 4. Rename it over the target.
// 5. Flush the folder, so that the rename itself reaches the disk.
// When any of steps 3 to 5 fails, the temporary file is deleted (whatever that gives) and the
// error of the failed step is returned: the system's error text, which the caller words for
// people ("cannot write {}: {}"). A failure in step 5 is reported although the target already
// holds the new bytes. A temporary file left by a killed process stays until a later write of a
// process with the same id reuses it.
//
// Writes to one target from this process would share the temporary file, so they are serialised
// here, one at a time per target; writes to different targets run side by side. Processes never
// share a temporary file.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace murla::registry {

Result<void> write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// The temporary file of a write of `target` by process `pid`.
std::filesystem::path temporary_path(const std::filesystem::path& target, std::uint32_t pid);

}  // namespace murla::registry
