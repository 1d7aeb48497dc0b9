#include "daemon/request_end.h"

#include <algorithm>

namespace murla::daemon {

void RequestEnd::end() {
    std::lock_guard held(mutex_);
    if (ended_) return;
    ended_ = true;
    for (const auto& [id, on_end] : watches_) on_end();
}

bool RequestEnd::ended() const {
    std::lock_guard held(mutex_);
    return ended_;
}

bool RequestEnd::unless_ended(const std::function<void()>& work) {
    std::lock_guard held(mutex_);
    if (ended_) return false;
    work();
    return true;
}

std::optional<RequestEnd::Watch> RequestEnd::watch(std::function<void()> on_end) {
    std::lock_guard held(mutex_);
    if (ended_) return std::nullopt;
    watches_.emplace_back(++last_watch_, std::move(on_end));
    return Watch(this, last_watch_);
}

RequestEnd::Watch::~Watch() {
    if (end_ == nullptr) return;
    std::function<void()> gone;  // freed after the lock is let go
    std::lock_guard held(end_->mutex_);
    auto& watches = end_->watches_;
    const auto at = std::find_if(watches.begin(), watches.end(), [&](const auto& watch) { return watch.first == id_; });
    if (at == watches.end()) return;
    gone = std::move(at->second);
    watches.erase(at);
}

bool store_unless_ended(const std::shared_ptr<RequestEnd>& end, const std::function<void()>& store) {
    if (!end) {
        store();
        return true;
    }
    return end->unless_ended(store);
}

}  // namespace murla::daemon
