#pragma once
// How long a test waits for another thread or process to do something. CI runs on two busy cores,
// where a process can go without a processor for many seconds, so the limit is generous; every
// wait ends as soon as what it waits for holds, so the limit costs nothing when things go right.

#include <chrono>

namespace murla::testing {

inline constexpr std::chrono::seconds ready_limit{60};

}  // namespace murla::testing
