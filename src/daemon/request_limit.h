#pragma once
// One question to a daemon on a connection of its own, answered within a time limit. The exchange
// (connect, owner check, one line out, one line in, close) runs on a request thread; the caller
// waits for its outcome until the deadline and then gives up. The request thread reads with the
// same deadline and closes its connection when it passes, so a silent daemon holds no thread and no
// connection for longer than the limit.

#include <chrono>
#include <functional>
#include <string_view>
#include <vector>

#include "daemon/connect.h"
#include "daemon/records.h"
#include "daemon/reply.h"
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
};

// Sends one request and returns the daemon's one reply, or a failure; blocks for at most `limit`
// (plus the time to start a thread). Never call it on the main thread.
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
