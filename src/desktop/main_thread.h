#pragma once
// The desktop shell's main (user-interface) thread as the tray's other threads reach it: a job is
// handed over and runs there later. Window, icon and menu work happens only in such jobs.

#include <functional>

namespace murla::desktop {

class MainThread {
public:
    virtual ~MainThread() = default;

    // Queues `job` to run on the main thread; false when the shell refuses it (for instance
    // because its event loop has ended), in which case the job never runs.
    virtual bool run_on_main_thread(std::function<void()> job) = 0;
};

}  // namespace murla::desktop
