#pragma once
// What the hub's long-lived threads share: starting a detached thread, and the sleep between
// passes, which a stop request (used by tests; the tray's own threads are never stopped) cuts short.

#include <chrono>
#include <functional>
#include <stop_token>
#include <string_view>

namespace murla::hub {

// Runs `body` on a detached thread of its own, named `name` for debuggers and `top -H`. A thread
// that cannot be started leaves the tray without a part it cannot do without: the failure is
// logged ("cannot start {what}: {}") and the program ends with exit code 1.
void start_detached(std::string_view what, std::string_view name, std::function<void()> body);

// Sleeps for `period`, or less when a stop is requested; false when a stop was requested. With a
// token that can never be stopped it is a plain sleep.
bool pause_unless_stopped(std::chrono::nanoseconds period, const std::stop_token& stop);

}  // namespace murla::hub
