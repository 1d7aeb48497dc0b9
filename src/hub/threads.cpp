#include "hub/threads.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "log/log.h"
#include "platform/os_error.h"
#include "platform/thread_name.h"

namespace murla::hub {

void start_detached(std::string_view what, std::string_view name, std::function<void()> body) {
    try {
        std::thread([name = std::string(name), body = std::move(body)] {
            platform::set_current_thread_name(name);
            body();
        }).detach();
    } catch (const std::system_error& failure) {
        log::log_line(fmt::format("cannot start {}: {}", what, platform::os_error_text(failure.code().value())));
        // Other threads are still running: end at once, without running destructors under them.
        std::_Exit(1);
    }
}

bool pause_unless_stopped(std::chrono::nanoseconds period, const std::stop_token& stop) {
    if (!stop.stop_possible()) {
        std::this_thread::sleep_for(period);
        return true;
    }
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock held(mutex);
    woken.wait_for(held, stop, period, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace murla::hub
