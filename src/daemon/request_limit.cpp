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
#include "platform/os_error.h"

namespace murla::daemon {

namespace {

using Clock = std::chrono::steady_clock;

// A one-shot channel: the request thread sends one outcome (or none, by dropping its end); the
// caller waits for it until its deadline and may leave first.
struct Channel {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<Outcome> outcome;
    bool sender_gone = false;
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

// The exchange on the request thread. Reads and writes end at `deadline`; the connection is closed
// before the outcome is sent.
Outcome exchange(std::string_view root_id, const Request& request, Clock::time_point deadline,
                 std::chrono::seconds limit, const RequestTiming& timing, std::size_t& line_bytes) {
    OrFailure<Connection> connected = connect_daemon(root_id, timing.busy);
    if (auto* failure = std::get_if<Failure>(&connected)) return std::move(*failure);
    Connection pipe = std::move(std::get<Connection>(connected));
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

void request_helper_thread_body(std::string root_id, Request request, Sender sender, Clock::time_point deadline,
                                std::chrono::seconds limit, RequestTiming timing) {
    std::size_t line_bytes = 0;
    Outcome outcome = exchange(root_id, request, deadline, limit, timing, line_bytes);
    // The line and its parse are freed by now, in this thread's arena: what they took goes back
    // before the reply is handed over.
    platform::give_back_after(line_bytes);
    sender.send(std::move(outcome));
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
    auto channel = std::make_shared<Channel>();
    const Clock::duration span = scaled(limit, timing.second);
    try {
        std::thread(request_helper_thread_body, std::string(root_id), std::move(request), Sender(channel),
                    Clock::now() + span, limit, timing)
            .detach();
    } catch (const std::system_error& refused) {
        return unreachable(fmt::format("cannot ask the daemon: {}", platform::os_error_text(refused.code().value())));
    }
    const Clock::time_point deadline = Clock::now() + span;

    std::unique_lock held(channel->mutex);
    channel->arrived.wait_until(held, deadline, [&] { return channel->outcome || channel->sender_gone; });
    if (channel->outcome) return std::move(*channel->outcome);
    return timed_out(limit);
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
