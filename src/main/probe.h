#pragma once
// "--probe": what the tray would show for each root, printed with no window, no icon and no hub.
// Every daemon is asked on the calling thread, one root after the other, with the requests and
// the words of the running tray. Takes no lock, creates no folder and writes no file, so it runs
// beside a running tray without touching it.

#include <chrono>

namespace murla {

// How long the report waits for each daemon's status.
inline constexpr std::chrono::seconds probe_status_time_limit{5};

// Prints the report on standard output line by line as it goes, with each connected root's open
// conflicts when `with_conflicts` is set. Returns 0 after a full report and 2 when the registry of
// roots cannot be read; ends the process (see report_line) when standard output fails.
int print_probe(bool with_conflicts);

}  // namespace murla
