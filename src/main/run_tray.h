#pragma once
// Running the tray: one tray per user, the start logged, the settings loaded, the hub created with
// its registry watcher and list refresher threads, then the desktop shell.

#include <optional>
#include <string>

namespace murla {

// Runs the tray, with its window opened at `tab` once it stands. Returns the process's exit code:
// 0 when another tray of this user runs already (nothing is started then) or after the shell's
// event loop ends, 1 when the application cannot be built.
int run_tray(std::optional<std::string> tab);

}  // namespace murla
