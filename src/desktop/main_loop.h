#pragma once
// The desktop's main loop (GTK on Linux): the one thread where every window, icon, menu and
// clipboard call happens. Other threads hand jobs to it and, where they need an outcome, wait.
//
//     if (auto started = desktop::start_desktop(); !started) { log(started.error()); return 1; }
//     desktop::run_on_main_thread([] { /* build the icon */ });
//     desktop::run_main_loop();                     // returns after quit_main_loop()
//
// A thread that waits for a job must never be the main thread itself: the job could not run.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "desktop/main_thread.h"
#include "platform/result.h"

namespace murla::desktop {

// Connects to the desktop (the display) on the calling thread, which becomes the main thread.
// Without a display it fails with a message (it never ends the process). Once only: later
// calls give the first call's outcome.
//
// The desktop is reached without OpenGL: nothing the tray draws needs it, and on X11 merely
// looking for it loads the system's GL driver (with a software renderer, some 50 MB of libraries
// touched at start). On Linux GDK learns this from the variable GDK_GL, which is set for the
// connection only and taken away again (a value of the user's own is left alone): programs the
// tray starts later do not inherit it. So that no other thread reads the environment while it
// changes, call this before starting threads of your own.
Result<void> start_desktop();

// Whether start_desktop has succeeded.
bool desktop_started();

// What is said when the display goes away under a started desktop (its server ended, its
// connection broke): `report` gets the display's name, once, on the thread that found out; the
// process then ends with exit code 1, as nothing of the desktop can go on. Set once, before
// start_desktop; later calls change nothing.
void on_display_lost(std::function<void(std::string_view display)> report);

// Whether the calling thread is the main thread.
bool on_main_thread();

// Runs the main loop on the main thread until quit_main_loop is called.
void run_main_loop();

// Ends run_main_loop; callable from any thread.
void quit_main_loop();

// Queues `job` to run on the main thread, from any thread (also the main thread itself, where it
// runs on a later turn of the loop). False when the desktop was never started.
bool run_on_main_thread(std::function<void()> job);

// Queues `job` ahead of the jobs already waiting, from the main thread: for taking apart what a
// job just replaced. When the hub changes fast, jobs queue up; what they replace must not wait
// behind all of them.
bool run_on_main_thread_first(std::function<void()> job);

// Runs `job` on the main thread and waits for its outcome. Not to be called on the main thread
// (there it fails at once rather than wait for ever), and fails without a started desktop.
Result<void> run_on_main_thread_and_wait(std::function<Result<void>()> job);

// The same for a job with a value.
template <class T>
Result<T> run_on_main_thread_and_wait(std::function<Result<T>()> job) {
    auto outcome = std::make_shared<std::optional<Result<T>>>();
    auto waited = run_on_main_thread_and_wait(std::function<Result<void>()>([outcome, job = std::move(job)]() -> Result<void> {
        outcome->emplace(job());
        return {};
    }));
    if (!waited) return std::move(waited).take_error();
    return std::move(**outcome);
}

// The main thread of the desktop as the hub loop and other threads reach it.
class DesktopMainThread : public MainThread {
public:
    bool run_on_main_thread(std::function<void()> job) override;
};

}  // namespace murla::desktop
