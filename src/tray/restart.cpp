/*
 * Records the running program file's path and metadata once, in a process-wide cell, and starts
 * that file again when asked. `capture_exe_stamp` has to run before `restart_tray` can find a
 * stamp. Until then `get` hands back an empty optional, and `restart_program` returns its no-stamp
 * message. `program_replaced` compares freshly read metadata against the stamp held in the cell.
 */
#include "tray/restart.h"

#include <fmt/format.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "platform/process_start.h"
#include "platform/program_file.h"
#include "registry/text.h"

namespace murla::tray {

// Allocated with new and never deleted, so the reference stays valid for threads that still read
// it while static objects are destroyed at exit.
ExeStampCell& EXE_STAMP = *new ExeStampCell();

bool ExeStampCell::fill(const std::function<std::optional<ExeStamp>()>& take) {
    bool filled_now = false;
    // std::call_once runs the lambda in one call only, so `filled_now` is true for exactly that
    // caller. If `take` throws, the flag stays unset, and a later call tries again.
    std::call_once(once_, [&] {
        stamp_ = take();
        // The release store comes after `stamp_` is written. A reader whose acquire load sees true
        // therefore also sees the whole stamp.
        filled_.store(true, std::memory_order_release);
        filled_now = true;
    });
    return filled_now;
}

const std::optional<ExeStamp>& ExeStampCell::get() const {
    // An empty optional that is never freed, so the returned reference stays valid until the
    // process ends. A function-local static value would be destroyed at exit.
    static const auto* const none = new std::optional<ExeStamp>();
    // Reading `stamp_` only after `filled_` reads true keeps a reader off it while another
    // thread's `fill` is still writing it.
    return filled_.load(std::memory_order_acquire) ? stamp_ : *none;
}

ExeStamp exe_stamp(std::filesystem::path path, const platform::FileTimes& times) {
    return ExeStamp{std::move(path), times.modified, times.created, times.size, times.volume, times.file_index};
}

std::optional<ExeStamp> take_exe_stamp() {
    Result<std::filesystem::path> path = platform::current_exe_path();
    if (!path) return std::nullopt;
    const std::optional<platform::FileTimes> times = platform::file_times(*path);
    if (!times) return std::nullopt;
    return exe_stamp(std::move(*path), *times);
}

// A second call leaves the first stamp in place, so the stamp keeps describing the file as it was
// at start.
void capture_exe_stamp() { EXE_STAMP.fill(take_exe_stamp); }

bool program_replaced(const ExeStamp& stamp, const std::optional<platform::FileTimes>& now) {
    // Metadata that cannot be read now never counts as a replacement, so a failed read alone never
    // restarts the tray.
    if (!now) return false;
    return now->modified != stamp.modified || now->created != stamp.created || now->size != stamp.size ||
           now->volume != stamp.volume || now->file_index != stamp.file_index;
}

std::string restart_failed_notice(std::string_view error) {
    return fmt::format("A new version of the tray is installed, and {}: quit and start it again", error);
}

std::string restart_program(const std::optional<ExeStamp>& stamp) {
    if (!stamp) return "cannot tell where the tray is, to start it again";
    const auto cannot_start = [&](const std::string& why) {
        return fmt::format("cannot start {} again: {}", registry::path_text(stamp->path), why);
    };
    Result<std::vector<std::string>> arguments = platform::own_arguments();
    if (!arguments) return cannot_start(arguments.error());
    // What this process buffered would be lost when it ends without clean-up.
    std::fflush(nullptr);
    Result<void> started = platform::start_detached(stamp->path, *arguments, "MURLA_TRAY_RESTARTED=1");
    if (!started) return cannot_start(started.error());
    // Reached only once the new process has started. This process ends here with exit code 0.
    platform::end_process_now(0);
}

// Before `capture_exe_stamp` has run, this returns the "cannot tell where the tray is" message.
std::string restart_tray() { return restart_program(EXE_STAMP.get()); }

}  // namespace murla::tray
