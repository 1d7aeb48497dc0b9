#pragma once
// A process-wide cell filled once and read by every thread afterwards: the first `fill` keeps its
// value, later ones are ignored, and `get` gives an empty value until the cell is filled. `T` is a
// handle that can be empty (a shared pointer); readers get their own copy of it.

#include <atomic>
#include <mutex>
#include <utility>

namespace murla::platform {

template <typename T>
class SetOnceCell {
public:
    // Keeps `value`, the first time only; returns whether this call filled the cell.
    bool fill(T value) {
        bool filled_now = false;
        std::call_once(once_, [&] {
            value_ = std::move(value);
            filled_.store(true, std::memory_order_release);
            filled_now = true;
        });
        return filled_now;
    }

    // The value; empty before the cell is filled.
    T get() const { return filled_.load(std::memory_order_acquire) ? value_ : T{}; }

private:
    std::once_flag once_;
    std::atomic<bool> filled_{false};
    T value_{};
};

}  // namespace murla::platform
