#pragma once
// The hub: the tray's live picture of every root, behind one lock, with one condition variable on
// which readers wait for the change counter `generation` to move.
//
// Every writer changes the state and bumps (generation + 1, wake every waiter) while it still holds
// the lock, also when the root it names is no longer there. Readers copy what they need under the
// lock (`snapshot_root_states`, `find_root_snapshot`) and work on the copy without it.
//
//     auto hub = std::make_shared<Hub>();
//     hub_post_notice(*hub, "The daemon of Photos did not take that: ...");
//     HubSnapshot now = snapshot_root_states(*hub);

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "daemon/connect.h"
#include "daemon/records.h"
#include "hub/keep_order.h"
#include "hub/list_result.h"
#include "platform/result.h"
#include "registry/root_entry.h"

namespace murla::hub {

// A root's link to its daemon. The three failures carry the reason in words and the Unix time
// (seconds) since when it holds; the last status lives only inside `Connected`.
namespace connection {
struct NotRunning {
    std::string text;
    std::int64_t since = 0;
    bool operator==(const NotRunning&) const = default;
};
struct Untrusted {
    std::string text;
    std::int64_t since = 0;
    bool operator==(const Untrusted&) const = default;
};
struct Unreachable {
    std::string text;
    std::int64_t since = 0;
    bool operator==(const Unreachable&) const = default;
};
struct Connecting {
    bool operator==(const Connecting&) const = default;
};
// A daemon's last status, shared by the hub and every copy of it: a status is taken whole from
// a reply and never changed in place, so a copy of the hub costs a reference, not a copy of a
// status that may carry a hundred thousand recent changes.
class SharedStatus {
public:
    SharedStatus() : status_(std::make_shared<daemon::DaemonStatus>()) {}
    SharedStatus(daemon::DaemonStatus status)  // NOLINT: a status is stored as it comes
        : status_(std::make_shared<daemon::DaemonStatus>(std::move(status))) {}

    const daemon::DaemonStatus& operator*() const { return *status_; }
    const daemon::DaemonStatus* operator->() const { return status_.get(); }
    operator const daemon::DaemonStatus&() const { return *status_; }  // NOLINT

    // The status to change, made this holder's own first when others share it.
    daemon::DaemonStatus& edit() {
        if (status_.use_count() != 1) status_ = std::make_shared<daemon::DaemonStatus>(*status_);
        return *status_;
    }

    bool operator==(const SharedStatus& other) const { return status_ == other.status_ || *status_ == *other.status_; }

private:
    std::shared_ptr<daemon::DaemonStatus> status_;  // changed only through edit()
};

// The hub keeps only the newest of a status's recent changes and changes not applied, and the
// first of its skips (hub/kept_recent.h): the daemon reported `status->recent.size() +
// recent_dropped` recent changes, and so on.
struct Connected {
    SharedStatus status;
    std::uint64_t recent_dropped = 0;
    std::uint64_t not_applied_dropped = 0;
    std::uint64_t skips_dropped = 0;
    bool operator==(const Connected&) const = default;
};
}  // namespace connection

using ConnectionState = std::variant<connection::NotRunning, connection::Untrusted, connection::Unreachable,
                                     connection::Connecting, connection::Connected>;

// The failure value of a kind with its text and since; and back: the kind and text of a failure
// value, none for `Connecting` and `Connected`.
ConnectionState failure_state(daemon::Failure failure, std::int64_t since);
std::optional<daemon::Failure> failure_of(const ConnectionState& state);

// The last answer to one list question, with the Unix time it was stored (0 before 1970): the list
// as the hub keeps it (hub/list_result.h), or why asking failed. The list is shared by every copy
// of the record. Of the open conflicts the hub keeps only the newest (hub/kept_recent.h), and
// counts the others; the deleted items it keeps all, packed.
template <class T>
struct FetchedList {
    std::uint64_t at = 0;
    ListResult<T> result;
    std::uint64_t dropped = 0;  // listed by the daemon beyond `result`
};

// What the list refresher remembers of the last fetch it started for one list.
struct ListFetch {
    std::optional<daemon::Activity> seen_activity;  // the newest recent change at that fetch
    std::uint64_t seen_connection = 0;              // `connections` at that fetch
    std::uint64_t asked_at = 0;                     // Unix seconds of that fetch
    bool in_flight = false;                         // from the start of a fetch until its worker ends
    bool wanted = false;                            // fetch at the next occasion

    bool operator==(const ListFetch&) const = default;
};

enum class ListKind { Conflicts = 0, Deleted = 1 };

// The hub's record of one root.
struct RootState {
    registry::RootEntry entry;
    ConnectionState connection = connection::Connecting{};
    std::optional<FetchedList<daemon::OpenConflict>> conflicts;
    std::optional<FetchedList<daemon::DeletedItem>> deleted;
    ListFetch conflicts_fetch;
    ListFetch deleted_fetch;
    std::uint64_t connections = 0;  // connections that delivered at least one status
    KeepFlag keep = std::make_shared<KeepOrder>();
};

// A new record for a root: connecting, no lists, nothing fetched, a fresh `keep` flag set.
RootState new_root_state(registry::RootEntry entry);

// The tab the window is asked to show; `seq` grows by one with every request.
struct TabRequest {
    std::uint64_t seq = 0;
    std::string name;
    bool operator==(const TabRequest&) const = default;
};

// The last short message for the window; `seq` grows by one with every notice.
struct Notice {
    std::uint64_t seq = 0;
    std::string text;
    bool operator==(const Notice&) const = default;
};

struct HubState {
    std::vector<RootState> roots;  // in the order of the registry file
    TabRequest tab;
    Notice notice;
    std::optional<std::filesystem::path> registry_path;  // "roots.json" as last read
    std::optional<std::string> registry_error;           // why the last read failed
    std::uint64_t generation = 0;                        // grows with every change a reader must see
};

// A copy of the whole state taken under the lock. The daemons' statuses, the lists and the `keep`
// flags are shared with the hub, not copied.
using HubSnapshot = HubState;

// The first record whose root_id equals the given one byte for byte, or null.
RootState* find_root(HubState& state, std::string_view root_id);
const RootState* find_root(const HubState& state, std::string_view root_id);

class Hub {
public:
    Hub() = default;
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    // Runs `change(HubState&)` under the lock and bumps before unlocking.
    template <class F>
    void write(F&& change) {
        std::unique_lock held(mutex_);
        std::forward<F>(change)(state_);
        bump(held);
    }

    // Runs `change(HubState&) -> bool` under the lock; bumps before unlocking when it returns true.
    template <class F>
    bool write_if_changed(F&& change) {
        std::unique_lock held(mutex_);
        const bool changed = std::forward<F>(change)(state_);
        if (changed) bump(held);
        return changed;
    }

    // Runs `read(const HubState&)` under the lock without a bump and returns its result.
    template <class F>
    decltype(auto) read(F&& read) {
        std::unique_lock held(mutex_);
        return std::forward<F>(read)(std::as_const(state_));
    }

    // Runs `edit(HubState&)` under the lock without a bump: for bookkeeping that nobody waits for
    // (the list refresher's `ListFetch` records).
    template <class F>
    decltype(auto) edit_quietly(F&& edit) {
        std::unique_lock held(mutex_);
        return std::forward<F>(edit)(state_);
    }

    // For a waiter such as the hub loop: take the lock, look at the state while holding it, and
    // wait for a change with `hub_wait_for_change`.
    std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
    HubState& state(const std::unique_lock<std::mutex>& held);
    void bump(const std::unique_lock<std::mutex>& held);

    // Waits until `generation` is greater than `seen` or `limit` has passed; the lock is held on
    // return. Returns true when the limit passed without a change.
    bool wait_for_change(std::unique_lock<std::mutex>& held, std::uint64_t seen, std::chrono::nanoseconds limit);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    HubState state_;
};

// Unix seconds of the system clock; 0 when it reads before 1970.
std::int64_t unix_now();

// --- The writers and readers of the hub -------------------------------------------------------

// The next notice: seq + 1, the new text.
void hub_post_notice(Hub& hub, std::string text);

// Asks the window to show a tab: seq + 1, the name as given. (Opening the window is the window's
// own business: whoever holds the application starts it after this.)
void hub_request_tab(Hub& hub, std::string tab);

// The fetch of one list of a root has ended: its `in_flight` becomes false.
void hub_clear_root_flag(Hub& hub, std::string_view root_id, ListKind list);

// Stores a list answer with the time of storing; dropped when the root is gone. Of open conflicts
// only the newest `hub_conflicts_limit` are kept.
void store_open_conflicts(Hub& hub, std::string_view root_id, ListResult<daemon::OpenConflict> result);
void store_deleted_list(Hub& hub, std::string_view root_id, ListResult<daemon::DeletedItem> result);

// Asks for the deleted list to be fetched at the next occasion.
void want_deleted_refresh(Hub& hub, std::string_view root_id);

// Copies without a bump.
std::optional<RootState> find_root_snapshot(Hub& hub, std::string_view root_id);
HubSnapshot snapshot_root_states(Hub& hub);

// `Hub::wait_for_change` by its usual name; the hub loop passes 2 s.
inline bool hub_wait_for_change(Hub& hub, std::unique_lock<std::mutex>& held, std::uint64_t seen,
                                std::chrono::nanoseconds limit) {
    return hub.wait_for_change(held, seen, limit);
}

}  // namespace murla::hub
