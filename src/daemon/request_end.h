#pragma once
// Ending a request to a daemon from another thread, once nobody will read its answer. Whoever
// starts the request makes an end and hands it to `request_with_time_limit` (RequestTiming::end);
// anyone holding it may end the request, from any thread, at any time, more than once. Ending it:
// - wakes its caller at once, which returns the failure `request_ended_text`, dropping an outcome
//   that came at the same moment;
// - shuts its connection down when one is open (the daemon sees the disconnect and can drop the
//   work, and the request's thread and descriptor are freed); a request not yet connected
//   connects to nothing;
// - keeps its outcome from being stored: the caller stores through `unless_ended`, which end()
//   waits for, so nothing of a request is stored once end() has returned.
//
// Lock order: the end's lock comes before every lock that the work of `unless_ended` and the
// watches take (the hub's among them); none of that work may call end().
//
//     auto end = std::make_shared<daemon::RequestEnd>();
//     timing.end = end;                      // another thread may now call end->end()
//     Outcome outcome = request_with_time_limit(root_id, request, limit, timing);
//     if (!end->unless_ended([&] { store(outcome); })) ...   // ended: nothing stored

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace murla::daemon {

// The failure text of an ended request.
inline constexpr std::string_view request_ended_text = "a newer request took its place";

class RequestEnd {
public:
    RequestEnd() = default;
    RequestEnd(const RequestEnd&) = delete;
    RequestEnd& operator=(const RequestEnd&) = delete;

    // Marks the request ended and runs its watches (once); returns after any `unless_ended` work
    // under way has finished.
    void end();
    bool ended() const;

    // Runs `work` unless the request has ended, holding off end() until it returns; whether it ran.
    bool unless_ended(const std::function<void()>& work);

    // While a watch lives, end() runs its action (under the end's lock: quick, and never back into
    // this end). Dropping the watch takes the action out under the same lock, so that none runs
    // once the watch is gone (the pipe it shuts down may be closed right after).
    class Watch {
    public:
        Watch(Watch&& other) noexcept : end_(std::exchange(other.end_, nullptr)), id_(other.id_) {}
        Watch& operator=(Watch&&) = delete;
        ~Watch();

    private:
        friend class RequestEnd;
        Watch(RequestEnd* end, std::uint64_t id) : end_(end), id_(id) {}
        RequestEnd* end_;
        std::uint64_t id_;
    };
    // A watch that runs `on_end` when the request ends; none when it has ended already (and then
    // `on_end` does not run).
    std::optional<Watch> watch(std::function<void()> on_end);

private:
    mutable std::mutex mutex_;
    bool ended_ = false;
    std::uint64_t last_watch_ = 0;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> watches_;
};

// Runs `store` unless the request has an end and has ended (no end: it always runs); whether it ran.
bool store_unless_ended(const std::shared_ptr<RequestEnd>& end, const std::function<void()>& store);

}  // namespace murla::daemon
