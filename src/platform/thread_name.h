#pragma once
// Naming the calling thread, so that a debugger, `top -H` and crash reports tell the tray's
// threads apart.
//
// Windows: SetThreadDescription with the name as UTF-16. Linux: pthread_setname_np, whose names
// hold at most 15 bytes: a longer name is cut to its first 15 bytes.

#include <string_view>

namespace murla::platform {

// Best effort: a name the system refuses leaves the thread unnamed.
void set_current_thread_name(std::string_view name);

}  // namespace murla::platform
