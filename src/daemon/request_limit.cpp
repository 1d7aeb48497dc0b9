#include "daemon/request_limit.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "daemon/framing.h"
#include "platform/heap.h"

namespace murla::daemon {

namespace {

using Clock = std::chrono::steady_clock;

// A one-shot channel: the request thread sends one outcome (or none, by dropping its end); the
// caller waits for it until its deadline, or until the request is ended, and may leave first.
struct Channel {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<Outcome> outcome;
    bool sender_gone = false;
    bool ended = false;
};

class Sender {
public:
    explicit Sender(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
    Sender(Sender&&) = default;
    ~Sender() {
        if (!channel_) return;
        std::lock_guard held(channel_->mutex);
        channel_->sender_gone = true;
        channel_->arrived.notify_all();
    }
    void send(Outcome outcome) {
        std::lock_guard held(channel_->mutex);
        channel_->outcome = std::move(outcome);
        channel_->arrived.notify_all();
    }

private:
    std::shared_ptr<Channel> channel_;
};

Failure timed_out(std::chrono::seconds limit) {
    return Failure{FailureKind::Unreachable, fmt::format("the daemon did not answer within {} s", limit.count())};
}

Failure unreachable(std::string text) { return Failure{FailureKind::Unreachable, std::move(text)}; }

Failure ended_failure() { return unreachable(std::string(request_ended_text)); }

// The exchange, on the request thread or on the caller's. Reads and writes end at `deadline`, or
// at once when the request is ended; the connection is closed before the outcome is returned.
Outcome exchange(std::string_view root_id, const Request& request, Clock::time_point deadline,
                 std::chrono::seconds limit, const RequestTiming& timing, std::size_t& line_bytes) {
    OrFailure<Connection> connected = connect_daemon(root_id, timing.busy);
    if (auto* failure = std::get_if<Failure>(&connected)) return std::move(*failure);
    Connection pipe = std::move(std::get<Connection>(connected));
    // Taken out (below, before the pipe closes) under the end's lock, so that ending the request
    // never reaches a closed descriptor.
    const std::optional<RequestEnd::Watch> shut_on_end =
        timing.end ? timing.end->watch([open = pipe.get()] { open->shut_down(); }) : std::nullopt;
    if (timing.end && !shut_on_end) return ended_failure();
    pipe->set_deadline(deadline);
    const auto past_deadline = [&] { return Clock::now() >= deadline; };
    if (timing.before_write) timing.before_write();

    if (Result<void> written = write_request(*pipe, request); !written) {
        if (past_deadline()) return timed_out(limit);
        return unreachable(fmt::format("cannot ask the daemon: {}", written.error()));
    }
    ReplyReader reader(*pipe);
    Result<std::optional<Reply>> reply = reader.read_daemon_reply();
    line_bytes = reader.last_line_bytes();
    if (!reply) {
        if (past_deadline()) return timed_out(limit);
        return unreachable(reply.error());
    }
    if (!*reply) return unreachable("the daemon closed without an answer");
    return std::move(**reply);
}

// What the request thread owns: its copies of the root_id, the request and the timing, and the
// sender. Shared by the thread's body and its caller, which runs it itself when no thread starts.
struct Exchange {
    std::string root_id;
    Request request;
    Clock::time_point deadline;
    std::chrono::seconds limit;
    RequestTiming timing;
    Sender sender;

    Outcome run() {
        std::size_t line_bytes = 0;
        Outcome outcome = exchange(root_id, request, deadline, limit, timing, line_bytes);
        // The line and its parse are freed by now, in this thread's arena: what they took goes
        // back before the reply is handed over.
        platform::give_back_after(line_bytes);
        return outcome;
    }
};

void request_helper_thread_body(const std::shared_ptr<Exchange>& exchange) { exchange->sender.send(exchange->run()); }

bool start_own_thread(const std::function<void()>& body) {
    try {
        std::thread(body).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// An outcome that was not ended, as the caller returns it.
Outcome returned(Outcome outcome, const RequestTiming& timing) {
    if (timing.before_return) timing.before_return();
    return outcome;
}

// The limit in clock time, at most a century (no overflow for any limit a caller can pass).
Clock::duration scaled(std::chrono::seconds limit, std::chrono::nanoseconds second) {
    constexpr std::chrono::nanoseconds century = std::chrono::hours(24 * 36525);
    if (limit.count() <= 0 || second.count() <= 0) return Clock::duration::zero();
    if (limit.count() > century.count() / second.count()) return century;
    return std::chrono::duration_cast<Clock::duration>(second * limit.count());
}

}  // namespace

Outcome request_with_time_limit(std::string_view root_id, Request request, std::chrono::seconds limit,
                                const RequestTiming& timing) {
    if (timing.end && timing.end->ended()) return ended_failure();
    auto channel = std::make_shared<Channel>();
    // Wakes the caller when the request is ended; taken out before the caller returns.
    const std::optional<RequestEnd::Watch> wake_on_end = timing.end ? timing.end->watch([channel] {
        std::lock_guard held(channel->mutex);
        channel->ended = true;
        channel->arrived.notify_all();
    }) : std::nullopt;
    if (timing.end && !wake_on_end) return ended_failure();
    const Clock::duration span = scaled(limit, timing.second);
    auto shared = std::make_shared<Exchange>(
        Exchange{std::string(root_id), std::move(request), Clock::now() + span, limit, timing, Sender(channel)});
    const std::function<void()> body = [shared] { request_helper_thread_body(shared); };
    if (!(timing.start_helper ? timing.start_helper(body) : start_own_thread(body))) {
        Outcome outcome = shared->run();
        if (timing.end && timing.end->ended()) return ended_failure();
        return returned(std::move(outcome), timing);
    }
    const Clock::time_point deadline = Clock::now() + span;

    std::unique_lock held(channel->mutex);
    channel->arrived.wait_until(held, deadline,
                                [&] { return channel->ended || channel->outcome || channel->sender_gone; });
    if (channel->ended) return ended_failure();
    std::optional<Outcome> outcome = std::move(channel->outcome);
    held.unlock();
    if (!outcome) return timed_out(limit);
    return returned(std::move(*outcome), timing);
}

std::string unexpected_reply_text(const Reply& reply) {
    return fmt::format("the daemon answered {}", debug_text(reply));
}

namespace {

// The wanted reply's content through `take`, or the text of whatever else came.
template <class Wanted, class Take>
auto result_of(Outcome outcome, Take take) -> decltype(take(std::declval<Wanted&>())) {
    if (auto* failure = std::get_if<Failure>(&outcome)) return fail(std::move(failure->text));
    Reply& reply = std::get<Reply>(outcome);
    if (auto* wanted = std::get_if<Wanted>(&reply)) return take(*wanted);
    if (auto* refused = std::get_if<reply::Error>(&reply)) return fail(std::move(refused->text));
    return fail(unexpected_reply_text(reply));
}

}  // namespace

Result<void> done_result(Outcome outcome) {
    return result_of<reply::Done>(std::move(outcome), [](reply::Done&) -> Result<void> { return {}; });
}

Result<std::vector<OpenConflict>> open_conflicts_result(Outcome outcome) {
    return result_of<reply::Conflicts>(std::move(outcome), [](reply::Conflicts& conflicts) {
        return Result<std::vector<OpenConflict>>(std::move(conflicts.open));
    });
}

Result<std::vector<DeletedItem>> deleted_items_result(Outcome outcome) {
    return result_of<reply::Deleted>(std::move(outcome), [](reply::Deleted& deleted) {
        return Result<std::vector<DeletedItem>>(std::move(deleted.items));
    });
}

Result<void> ask_simple(std::string_view root_id, Request request) {
    return done_result(request_with_time_limit(root_id, std::move(request), simple_time_limit));
}

}  // namespace murla::daemon
