#include "desktop/main_loop.h"

#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <X11/Xlib.h>
#include <gtk/gtk.h>

namespace murla::desktop {
namespace {

std::once_flag start_once;
std::atomic<bool> started{false};
std::atomic<std::thread::id> main_thread_id{};
// Kept for the process's life: never destroyed while detached threads may still ask.
std::string* start_error = new std::string();

gboolean run_job(gpointer data) {
    auto* job = static_cast<std::function<void()>*>(data);
    (*job)();
    return G_SOURCE_REMOVE;
}

void free_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// Set once before the desktop starts, read only by display_gone.
std::function<void(std::string_view)>* display_lost_report = nullptr;
XIOErrorHandler toolkit_io_handler = nullptr;
std::atomic<bool> display_lost{false};

// Xlib's handler of a broken connection, which must not return. After the report, the toolkit's
// own handler says it on standard error and ends the process with 1; without one, it ends here.
int display_gone(Display* display) {
    if (!display_lost.exchange(true) && display_lost_report != nullptr) {
        const char* name = display != nullptr ? DisplayString(display) : nullptr;
        (*display_lost_report)(name != nullptr ? name : "");
    }
    if (toolkit_io_handler != nullptr) toolkit_io_handler(display);
    std::_Exit(1);
}

}  // namespace

void on_display_lost(std::function<void(std::string_view display)> report) {
    if (display_lost_report == nullptr) {
        display_lost_report = new std::function<void(std::string_view)>(std::move(report));
    }
}

Result<void> start_desktop() {
    std::call_once(start_once, [] {
        // The notification-area icon is an XEmbed client: X11 only (XWayland on a Wayland desktop).
        gdk_set_allowed_backends("x11");
        // GDK reads GDK_GL while it connects; only then.
        const bool gl_set_here = std::getenv("GDK_GL") == nullptr;
        if (gl_set_here) ::setenv("GDK_GL", "disable", 0);
        // gtk_init_check, not gtk_init: without a display the latter ends the process.
        const bool connected = gtk_init_check(nullptr, nullptr);
        if (gl_set_here) ::unsetenv("GDK_GL");
        if (!connected) {
            *start_error = "cannot open the display";
            return;
        }
        // Chained before the toolkit's, which GDK set while it connected.
        toolkit_io_handler = XSetIOErrorHandler(display_gone);
        main_thread_id.store(std::this_thread::get_id());
        started.store(true, std::memory_order_release);
    });
    if (!started.load(std::memory_order_acquire)) return fail(*start_error);
    return {};
}

bool desktop_started() { return started.load(std::memory_order_acquire); }

bool on_main_thread() { return desktop_started() && main_thread_id.load() == std::this_thread::get_id(); }

void run_main_loop() { gtk_main(); }

void quit_main_loop() {
    run_on_main_thread([] {
        if (gtk_main_level() > 0) gtk_main_quit();
    });
}

bool run_on_main_thread(std::function<void()> job) {
    if (!desktop_started()) return false;
    // g_idle_add_full queues on the default main context, which the main loop runs; safe from
    // any thread.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_job, new std::function<void()>(std::move(job)), free_job);
    return true;
}

bool run_on_main_thread_first(std::function<void()> job) {
    if (!desktop_started()) return false;
    g_idle_add_full(G_PRIORITY_HIGH, run_job, new std::function<void()>(std::move(job)), free_job);
    return true;
}

Result<void> run_on_main_thread_and_wait(std::function<Result<void>()> job) {
    if (!desktop_started()) return fail("the desktop is not started");
    if (on_main_thread()) return fail("a job cannot wait for the main thread on the main thread");
    struct Wait {
        std::mutex mutex;
        std::condition_variable done_changed;
        bool done = false;
        std::optional<Result<void>> outcome;
    };
    auto wait = std::make_shared<Wait>();
    run_on_main_thread([wait, job = std::move(job)] {
        auto outcome = job();
        std::lock_guard lock(wait->mutex);
        wait->outcome.emplace(std::move(outcome));
        wait->done = true;
        wait->done_changed.notify_all();
    });
    std::unique_lock lock(wait->mutex);
    wait->done_changed.wait(lock, [&] { return wait->done; });
    return std::move(*wait->outcome);
}

bool DesktopMainThread::run_on_main_thread(std::function<void()> job) {
    return desktop::run_on_main_thread(std::move(job));
}

}  // namespace murla::desktop
