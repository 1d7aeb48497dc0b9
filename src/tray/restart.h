#pragma once
// Restart on a replaced program file. The process takes the stamp of its program file when it
// starts (`capture_exe_stamp`, kept in `EXE_STAMP`); the hub loop compares the file's current
// stamp with it on every pass, and when an update or a person replaced the file, `restart_tray`
// starts the new file with the same arguments and ends this process.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_metadata.h"

namespace murla::tray {

// The program file as the process found it at start.
struct ExeStamp {
    std::filesystem::path path;           // as the system reports it
    platform::Nanoseconds128 modified = 0;  // last write, nanoseconds since 1970 (0 before)
    std::uint64_t created = 0;            // creation, low 64 bits of the nanoseconds since 1970
    std::uint64_t size = 0;
    std::uint64_t volume = 0;  // the file's identity on its volume (platform/file_metadata.h)
    std::uint64_t file_index = 0;

    bool operator==(const ExeStamp&) const = default;
};

// A process-wide cell filled once and never changed after; safe to read from any thread.
class ExeStampCell {
public:
    // Fills the cell with what `take` gives, the first time only (`take` is not called later).
    // Returns whether this call filled it.
    bool fill(const std::function<std::optional<ExeStamp>()>& take);
    // The stamp; nothing before the fill, or when the program's path or metadata were not
    // available.
    const std::optional<ExeStamp>& get() const;

private:
    std::once_flag once_;
    std::atomic<bool> filled_{false};
    std::optional<ExeStamp> stamp_;
};

// The program's stamp taken at start. Never destroyed: threads read it until the process ends.
extern ExeStampCell& EXE_STAMP;

// The stamp of the file at `path` with these times.
ExeStamp exe_stamp(std::filesystem::path path, const platform::FileTimes& times);

// The running program file's path and its stamp now; none when either is not available.
std::optional<ExeStamp> take_exe_stamp();

// Fills EXE_STAMP the first time it is called; later calls find it filled.
void capture_exe_stamp();

// The replacement test: the file counts as replaced when its current stamp could be read and its
// last-write time, creation time, size or identity differs from the recorded one. The identity
// tells a file renamed over the program within one tick of the file system's clock, whose times
// and size may all match the old one's.
bool program_replaced(const ExeStamp& stamp, const std::optional<platform::FileTimes>& now);

// What the hub loop logs when it found the program replaced.
inline constexpr std::string_view program_replaced_text =
    "this tray's program has been replaced, by an update or by hand: starting the new one";

// The notice shown when the new program could not be started, with the restart's error text.
std::string restart_failed_notice(std::string_view error);

// Starts the program file of `stamp` again with this process's arguments and
// "MURLA_TRAY_RESTARTED" set to "1" in the new process's environment, then ends this process
// with exit code 0. Returns only on failure, with the message: "cannot tell where the tray is,
// to start it again" without a stamp, "cannot start {} again: {}" when the start fails.
std::string restart_program(const std::optional<ExeStamp>& stamp);

// restart_program with EXE_STAMP.
std::string restart_tray();

}  // namespace murla::tray
