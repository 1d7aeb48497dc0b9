#pragma once
// Running one job on a thread of its own with a stack of a given size, and waiting for it.

#include <cstddef>
#include <functional>

#include "platform/result.h"

namespace murla::platform {

// Starts a thread with a stack of `stack_bytes`, runs `job` on it and waits for it to end. Fails
// only when the thread cannot be made, with the system's reason.
Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> job);

}  // namespace murla::platform
