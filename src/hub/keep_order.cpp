#include "hub/keep_order.h"

#include "platform/pipe.h"

namespace murla::hub {

void KeepOrder::clear() {
    kept_.store(false, std::memory_order_release);
    // A connection held after this point was held before the flag was seen: shut it down. One
    // taken later is refused by hold().
    std::lock_guard held(mutex_);
    if (held_) held_->shut_down();
    cleared_.notify_all();
}

void KeepOrder::wait_unless_cleared(std::chrono::nanoseconds time) {
    std::unique_lock held(mutex_);
    cleared_.wait_for(held, time, [&] { return !kept(); });
}

bool KeepOrder::hold(platform::DaemonPipe& pipe) {
    std::lock_guard held(mutex_);
    if (!kept()) return false;
    held_ = &pipe;
    return true;
}

void KeepOrder::release() {
    std::lock_guard held(mutex_);
    held_ = nullptr;
}

}  // namespace murla::hub
