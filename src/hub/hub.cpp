#include "hub/hub.h"

#include <cstdlib>
#include <limits>
#include <utility>

#include "hub/kept_recent.h"
#include "platform/heap.h"

namespace murla::hub {

ConnectionState failure_state(daemon::Failure failure, std::int64_t since) {
    switch (failure.kind) {
        case daemon::FailureKind::NotRunning:
            return connection::NotRunning{std::move(failure.text), since};
        case daemon::FailureKind::Untrusted:
            return connection::Untrusted{std::move(failure.text), since};
        case daemon::FailureKind::Unreachable:
            break;
    }
    return connection::Unreachable{std::move(failure.text), since};
}

std::optional<daemon::Failure> failure_of(const ConnectionState& state) {
    using daemon::Failure;
    using daemon::FailureKind;
    struct {
        std::optional<Failure> operator()(const connection::NotRunning& s) {
            return Failure{FailureKind::NotRunning, s.text};
        }
        std::optional<Failure> operator()(const connection::Untrusted& s) {
            return Failure{FailureKind::Untrusted, s.text};
        }
        std::optional<Failure> operator()(const connection::Unreachable& s) {
            return Failure{FailureKind::Unreachable, s.text};
        }
        std::optional<Failure> operator()(const connection::Connecting&) { return std::nullopt; }
        std::optional<Failure> operator()(const connection::Connected&) { return std::nullopt; }
    } kind_and_text;
    return std::visit(kind_and_text, state);
}

RootState new_root_state(registry::RootEntry entry) {
    RootState root;
    root.entry = std::move(entry);
    return root;
}

RootState* find_root(HubState& state, std::string_view root_id) {
    for (RootState& root : state.roots) {
        if (root.entry.root_id == root_id) return &root;
    }
    return nullptr;
}

const RootState* find_root(const HubState& state, std::string_view root_id) {
    return find_root(const_cast<HubState&>(state), root_id);
}

HubState& Hub::state(const std::unique_lock<std::mutex>& held) {
    if (held.mutex() != &mutex_ || !held.owns_lock()) std::abort();
    return state_;
}

void Hub::bump(const std::unique_lock<std::mutex>& held) {
    state(held).generation += 1;
    changed_.notify_all();
}

namespace {

// The time left as whole milliseconds, rounded up; none when it is too long to count (a wait
// without limit).
std::optional<std::chrono::milliseconds> whole_milliseconds(std::chrono::nanoseconds left) {
    using namespace std::chrono;
    const auto secs = duration_cast<seconds>(left);
    const std::uint64_t s = static_cast<std::uint64_t>(secs.count());
    const std::uint64_t ns = static_cast<std::uint64_t>((left - secs).count());
    constexpr std::uint64_t unlimited = std::numeric_limits<std::uint32_t>::max();
    if (s > unlimited / 1000) return std::nullopt;
    const std::uint64_t ms = s * 1000 + ns / 1'000'000 + (ns % 1'000'000 != 0 ? 1 : 0);
    if (ms >= unlimited) return std::nullopt;
    return milliseconds(ms);
}

}  // namespace

bool Hub::wait_for_change(std::unique_lock<std::mutex>& held, std::uint64_t seen, std::chrono::nanoseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (state(held).generation > seen) return false;
        const auto left = limit - (std::chrono::steady_clock::now() - start);
        if (left <= std::chrono::nanoseconds::zero()) return true;
        if (const auto ms = whole_milliseconds(left)) {
            changed_.wait_for(held, *ms);
        } else {
            changed_.wait(held);
        }
    }
}

std::int64_t unix_now() {
    const auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since_1970).count();
    return secs < 0 ? 0 : secs;
}

void hub_post_notice(Hub& hub, std::string text) {
    hub.write([&](HubState& state) {
        state.notice.seq += 1;
        state.notice.text = std::move(text);
    });
}

void hub_request_tab(Hub& hub, std::string tab) {
    hub.write([&](HubState& state) {
        state.tab.seq += 1;
        state.tab.name = std::move(tab);
    });
}

void hub_clear_root_flag(Hub& hub, std::string_view root_id, ListKind list) {
    hub.write([&](HubState& state) {
        if (RootState* root = find_root(state, root_id)) {
            (list == ListKind::Conflicts ? root->conflicts_fetch : root->deleted_fetch).in_flight = false;
        }
    });
}

namespace {

std::uint64_t stored_at() { return static_cast<std::uint64_t>(unix_now()); }

std::size_t text_bytes(const std::optional<std::string>& text) { return text ? text->size() : 0; }

// About what a list holds on the heap.
std::size_t heap_bytes(const daemon::OpenConflict& conflict) {
    return sizeof conflict + conflict.device_name.size() + text_bytes(conflict.copy) +
           text_bytes(conflict.original) + conflict.copy_display.size() + text_bytes(conflict.original_display);
}
std::size_t heap_bytes(const SharedList<daemon::OpenConflict>& conflicts) {
    std::size_t bytes = 0;
    for (const daemon::OpenConflict& conflict : conflicts) bytes += heap_bytes(conflict);
    return bytes;
}
std::size_t heap_bytes(const DeletedList& items) { return items.heap_bytes(); }

// Stores the answer as the root's list. The list it replaces is freed after the lock is let go,
// and a large one's memory is given back to the system.
template <class T>
void store_list(Hub& hub, std::string_view root_id, std::optional<FetchedList<T>> RootState::*list,
                FetchedList<T> fetched) {
    std::optional<FetchedList<T>> replaced;
    hub.write([&](HubState& state) {
        if (RootState* root = find_root(state, root_id)) {
            fetched.at = stored_at();
            replaced = std::exchange(root->*list, std::move(fetched));
        }
    });
    if (!replaced || !replaced->result) return;
    const std::size_t bytes = heap_bytes(*replaced->result);
    replaced.reset();
    platform::give_back_after(bytes);
}

}  // namespace

void store_open_conflicts(Hub& hub, std::string_view root_id, ListResult<daemon::OpenConflict> result) {
    FetchedList<daemon::OpenConflict> fetched{0, std::move(result)};
    if (fetched.result && fetched.result->size() > hub_conflicts_limit) {
        const std::vector<daemon::OpenConflict>& listed = *fetched.result;
        std::vector<daemon::OpenConflict> kept;
        kept.reserve(hub_conflicts_limit);
        for (const std::size_t i : newest_positions(listed, hub_conflicts_limit)) {
            kept.push_back(listed[i]);
        }
        fetched.dropped = listed.size() - kept.size();
        fetched.result = std::move(kept);
    }
    store_list(hub, root_id, &RootState::conflicts, std::move(fetched));
}

void store_deleted_list(Hub& hub, std::string_view root_id, ListResult<daemon::DeletedItem> result) {
    store_list(hub, root_id, &RootState::deleted, FetchedList<daemon::DeletedItem>{0, std::move(result)});
}

void want_deleted_refresh(Hub& hub, std::string_view root_id) {
    hub.write([&](HubState& state) {
        if (RootState* root = find_root(state, root_id)) root->deleted_fetch.wanted = true;
    });
}

std::optional<RootState> find_root_snapshot(Hub& hub, std::string_view root_id) {
    return hub.read([&](const HubState& state) -> std::optional<RootState> {
        if (const RootState* root = find_root(state, root_id)) return *root;
        return std::nullopt;
    });
}

HubSnapshot snapshot_root_states(Hub& hub) {
    return hub.read([](const HubState& state) { return HubSnapshot(state); });
}

}  // namespace murla::hub
