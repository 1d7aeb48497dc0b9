#pragma once
// One root's subscription: connect to its daemon, send "subscribe", and store every status it sends
// into the root's record; when the conversation ends or cannot start, record why (with the time
// since when it holds), wait a little and try again, for as long as the root's `keep` flag is set.
//
// Waits between tries: 1, 2, 4, 8, 10, 10, ... s. Only a conversation that delivered a status and
// then ended at the end of its stream brings the wait back to 1 s. The flag is looked at at the top
// of each try, before storing an outcome, and when a status arrives; and clearing it shuts down the
// open connection, so a subscription whose daemon stays silent ends at once too, storing nothing.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "daemon/connect.h"
#include "hub/hub.h"

namespace murla::hub {

inline constexpr std::chrono::seconds subscription_first_wait{1};
inline constexpr std::chrono::seconds subscription_longest_wait{10};

struct SubscriptionTiming {
    // Sleeps between tries; empty waits on the keep order, which a clear cuts short.
    std::function<void(std::chrono::seconds)> sleep;
    // The system clock in Unix seconds for `since`; empty reads the real one.
    std::function<std::int64_t()> unix_now;
    daemon::BusyRetry busy;
};

// Runs until it sees `keep` cleared. Writes only the root's `connection` and `connections`.
void subscription_loop(Hub& hub, std::string_view root_id, KeepOrder& keep,
                       const SubscriptionTiming& timing = {});

// The body of the detached thread the registry watcher starts for each new root record.
void subscription_thread_body(std::shared_ptr<Hub> hub, std::string root_id, KeepFlag keep);

}  // namespace murla::hub
