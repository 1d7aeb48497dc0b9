#pragma once
// The desktop part of start-up: the application context built on a thread with an 8 MiB stack,
// the desktop application with the page's command handler, the set-up hook (icon, hub loop, the
// window at the requested tab) and the run callback that lets only an exit with a code through.

#include <memory>
#include <optional>
#include <string>

#include "hub/hub.h"
#include "desktop/desktop_app.h"
#include "desktop/page_call.h"
#include "platform/result.h"

namespace murla {

inline constexpr std::size_t context_stack_bytes = 8 * 1024 * 1024;

// The exit code of a program stopped by a broken invariant (the context could not be made).
inline constexpr int exit_stopped = 101;

// The page-command dispatcher, as the window's bridge takes calls.
desktop::PageCallHandler page_call_handler();

// The run callback: an exit request without a code is refused (the last window closed; the
// tray goes on), an exit with a code is let through.
bool on_run_event(std::optional<int> exit_code);

// Builds the application and runs its event loop until an exit with a code. The process's exit
// code, or the failure that "cannot start the tray: {}" reports. Stops the program (exit 101)
// when the context's thread cannot be made or makes no context.
Result<int> run_desktop_shell(std::shared_ptr<hub::Hub> hub, std::optional<std::string> tab,
                              desktop::PageCallHandler on_call);

}  // namespace murla
