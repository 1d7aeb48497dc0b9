#pragma once
// One question to a daemon on a connection of its own, answered within a time limit. The exchange
// (connect, owner check, one line out, one line in, close) runs on a request thread; the caller
// waits for its outcome until the deadline and then gives up. The request thread reads with the
// same deadline and closes its connection when it passes, so a silent daemon holds no thread and no
// connection for longer than the limit. A request with an end (daemon/request_end.h) also stops at
// once when it is ended.

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "daemon/connect.h"
#include "daemon/records.h"
#include "daemon/reply.h"
#include "daemon/request_end.h"
#include "daemon/request.h"
#include "platform/result.h"

namespace murla::daemon {

// A reply, or a failure with its kind.
using Outcome = OrFailure<Reply>;

inline constexpr std::chrono::seconds simple_time_limit{10};
inline constexpr std::chrono::seconds conflicts_time_limit{60};
inline constexpr std::chrono::seconds deleted_time_limit{600};

struct RequestTiming {
    // How long one second of a time limit lasts (tests shorten it; texts still name the seconds).
    std::chrono::nanoseconds second = std::chrono::seconds(1);
    BusyRetry busy;
    // Runs on the request thread once the pipe is open and checked, before the request is written;
    // tests use it to put the daemon's moves in a fixed order. Empty: nothing.
    std::function<void()> before_write;
    // Runs on the calling thread with an outcome that was not ended in hand, just before it is
    // returned; tests use it to end a request between its answer and what the caller stores.
    // Empty: nothing.
    std::function<void()> before_return;

    // When set, the request stops as soon as it is ended (see daemon/request_end.h): the caller
    // returns `request_ended_text`, also when the reply came at that moment.
    std::shared_ptr<RequestEnd> end;

    // Starts the request thread: runs `body` on a new thread and returns true, or returns false
    // (nothing started, `body` untouched) when no thread can be had, e.g. because the caller's pool
    // counts the request threads of its jobs among its own and is at its bound. The exchange then
    // runs on the calling thread, its reads and writes still ending at the deadline. Empty: a
    // detached thread of its own, which the system may refuse likewise.
    std::function<bool(const std::function<void()>& body)> start_helper;
};

// Sends one request and returns the daemon's one reply, or a failure; blocks for at most `limit`
// (plus the time to start a thread, or to connect when the exchange runs on the calling thread).
// Never call it on the main thread.
Outcome request_with_time_limit(std::string_view root_id, Request request, std::chrono::seconds limit,
                                const RequestTiming& timing = {});

// "the daemon answered {:?}" with the reply's debug text.
std::string unexpected_reply_text(const Reply& reply);

// What the asking operations make of an outcome: the wanted reply's content, the text of an error
// reply, "the daemon answered ..." for any other reply, or the failure's text.
Result<void> done_result(Outcome outcome);
Result<std::vector<OpenConflict>> open_conflicts_result(Outcome outcome);
Result<std::vector<DeletedItem>> deleted_items_result(Outcome outcome);

// A request answered by "done" ("sync_now", "pause", "resume", "update_now"), within 10 s.
Result<void> ask_simple(std::string_view root_id, Request request);

}  // namespace murla::daemon
