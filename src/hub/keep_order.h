#pragma once
// The order to keep a root's subscription going, shared by the root's record and its thread.
//
// Clearing it also ends the connection the subscription holds open at that moment, so a thread
// that waits for the daemon's next line ends at once instead of at that line; the daemon sees a
// disconnect and nothing else.

#include <atomic>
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
    // Clears the order and shuts down the connection held, if any. Any thread, any time.
    void clear();

    // The subscription's open connection, to be shut down when the order is cleared: false (and
    // nothing held) when it is cleared already. Release it before the pipe is closed.
    bool hold(platform::DaemonPipe& pipe);
    void release();

private:
    std::atomic<bool> kept_{true};
    std::mutex mutex_;
    platform::DaemonPipe* held_ = nullptr;
};

using KeepFlag = std::shared_ptr<KeepOrder>;

}  // namespace murla::hub
