#pragma once
// The order to keep a root's subscription going, shared by the root's record and its thread.
//
// Clearing it also ends the connection the subscription holds open at that moment, so a thread
// that waits for the daemon's next line ends at once instead of at that line; the daemon sees a
// disconnect and nothing else. A subscription waiting between two tries wakes at once too.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace murla::platform {
class DaemonPipe;
}

namespace murla::hub {

class KeepOrder {
public:
    KeepOrder() = default;
    KeepOrder(const KeepOrder&) = delete;
    KeepOrder& operator=(const KeepOrder&) = delete;

    bool kept() const { return kept_.load(std::memory_order_acquire); }
    // Clears the order, shuts down the connection held, if any, and wakes a wait. Any thread, any
    // time.
    void clear();

    // Waits `time`, or until the order is cleared if that comes first.
    void wait_unless_cleared(std::chrono::nanoseconds time);

    // The subscription's open connection, to be shut down when the order is cleared: false (and
    // nothing held) when it is cleared already. Release it before the pipe is closed.
    bool hold(platform::DaemonPipe& pipe);
    void release();

private:
    std::atomic<bool> kept_{true};
    std::mutex mutex_;
    std::condition_variable cleared_;
    platform::DaemonPipe* held_ = nullptr;
};

using KeepFlag = std::shared_ptr<KeepOrder>;

}  // namespace murla::hub
