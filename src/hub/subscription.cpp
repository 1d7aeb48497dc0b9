#include "hub/subscription.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "daemon/framing.h"
#include "daemon/request.h"
#include "hub/kept_recent.h"
#include "platform/heap.h"

namespace murla::hub {

namespace {

using daemon::Failure;
using daemon::FailureKind;

bool kept(const KeepOrder& keep) { return keep.kept(); }

// Both stores look at the flag again under the hub's lock, where the registry watcher clears it:
// nothing is stored once it is cleared, not even into a new record of the same root.
// A status goes in with only the part of its lists the hub keeps; the rest is freed first, outside
// the lock. Recent changes left out at reading (a path longer than any real one) count with those
// the hub drops.
void store_status(Hub& hub, std::string_view root_id, const KeepOrder& keep, daemon::DaemonStatus&& status,
                  bool first_of_connection) {
    KeptCounts dropped = keep_status_lists(status);
    dropped.recent_dropped += status.recent_left_out;
    hub.write([&](HubState& state) {
        RootState* root = find_root(state, root_id);
        if (!root || !kept(keep)) return;
        root->connection = connection::Connected{std::move(status), dropped.recent_dropped,
                                                 dropped.not_applied_dropped, dropped.skips_dropped};
        if (first_of_connection && root->connections < UINT64_MAX) root->connections += 1;
    });
}

// The outcome replaces the connection; an identical failure keeps the time since when it holds.
void store_failure(Hub& hub, std::string_view root_id, const KeepOrder& keep, Failure&& outcome, std::int64_t now) {
    hub.write([&](HubState& state) {
        RootState* root = find_root(state, root_id);
        if (!root || !kept(keep)) return;
        std::int64_t since = now;
        if (const std::optional<Failure> before = failure_of(root->connection); before && *before == outcome) {
            std::visit(
                [&](const auto& value) {
                    if constexpr (requires { value.since; }) since = value.since;
                },
                root->connection);
        }
        root->connection = failure_state(std::move(outcome), since);
    });
}

// How a conversation ended.
struct Ending {
    std::optional<Failure> outcome;  // none: the flag was seen cleared, stop
    bool stream_ended_after_status = false;
};

// While a conversation runs, its connection is held by the keep order, which shuts it down when it
// is cleared: a read waiting for the daemon then ends at once, and the flag is seen right after.
class HeldConnection {
public:
    HeldConnection(KeepOrder& keep, platform::DaemonPipe& pipe) : keep_(keep), held_(keep.hold(pipe)) {}
    ~HeldConnection() {
        if (held_) keep_.release();
    }
    HeldConnection(const HeldConnection&) = delete;
    HeldConnection& operator=(const HeldConnection&) = delete;
    bool held() const { return held_; }

private:
    KeepOrder& keep_;
    bool held_;
};

Ending converse(Hub& hub, std::string_view root_id, KeepOrder& keep, const daemon::BusyRetry& busy) {
    daemon::OrFailure<daemon::Connection> connected = daemon::connect_daemon(root_id, busy);
    if (auto* failure = std::get_if<Failure>(&connected)) return {std::move(*failure)};
    daemon::Connection pipe = std::move(std::get<daemon::Connection>(connected));
    const HeldConnection held(keep, *pipe);  // released before `pipe` closes
    if (!held.held()) return {};

    if (Result<void> written = daemon::write_request(*pipe, daemon::request::Subscribe{}); !written) {
        return {Failure{FailureKind::Unreachable, fmt::format("cannot ask the daemon: {}", written.error())}};
    }
    daemon::ReplyReader reader(*pipe);
    bool status_seen = false;
    std::size_t line_before = 0;
    for (;;) {
        Result<std::optional<daemon::Reply>> next = reader.read_daemon_reply();
        if (!next) {
            return {Failure{status_seen ? FailureKind::NotRunning : FailureKind::Unreachable,
                            std::move(next).take_error().message}};
        }
        if (!*next) {
            if (status_seen) return {std::nullopt, true};
            return {Failure{FailureKind::Unreachable, "the daemon closed without saying anything"}};
        }
        daemon::Reply& reply = **next;
        if (auto* status = std::get_if<daemon::reply::Status>(&reply)) {
            if (!kept(keep)) return {};
            store_status(hub, root_id, keep, std::move(status->status), !status_seen);
            status_seen = true;
            // The line, its parse, the list entries not kept and the status it replaced are freed
            // by now. After the next status too, as a large one is freed by then even where other
            // threads held it a moment longer (a copy of the hub), or where it was replaced by a
            // small one.
            platform::give_back_after(std::max(reader.last_line_bytes(), line_before));
            line_before = reader.last_line_bytes();
        } else if (auto* refused = std::get_if<daemon::reply::Error>(&reply)) {
            return {Failure{FailureKind::Unreachable, std::move(refused->text)}};
        }
        // Any other reply is not for the subscription: read on.
    }
}

}  // namespace

void subscription_loop(Hub& hub, std::string_view root_id, KeepOrder& keep,
                       const SubscriptionTiming& timing) {
    const auto sleep = [&](std::chrono::seconds wait) {
        if (timing.sleep) {
            timing.sleep(wait);
        } else {
            keep.wait_unless_cleared(wait);
        }
    };
    const auto now = [&] { return timing.unix_now ? timing.unix_now() : unix_now(); };

    std::chrono::seconds wait = subscription_first_wait;
    for (;;) {
        if (!kept(keep)) return;
        Ending ending = converse(hub, root_id, keep, timing.busy);  // the connection is closed on return
        std::chrono::seconds this_wait = wait;
        if (ending.stream_ended_after_status) {
            if (!kept(keep)) return;
            ending.outcome = Failure{FailureKind::NotRunning, "the daemon stopped"};
            this_wait = subscription_first_wait;
        }
        if (!ending.outcome) return;
        if (!kept(keep)) return;
        store_failure(hub, root_id, keep, std::move(*ending.outcome), now());
        sleep(this_wait);
        wait = std::min(this_wait * 2, subscription_longest_wait);
    }
}

void subscription_thread_body(std::shared_ptr<Hub> hub, std::string root_id, KeepFlag keep) {
    subscription_loop(*hub, root_id, *keep);
}

}  // namespace murla::hub
