#pragma once
// Test helpers: small root records and daemon statuses, built one field at a time.

#include <cstdint>
#include <string>
#include <utility>

#include "daemon/records.h"
#include "hub/hub.h"

namespace murla::status::testing {

// A daemon status that reads "synced" unless told otherwise.
class Status {
public:
    explicit Status(std::string state = "synced") { s_.state = std::move(state); }

    Status& detail(std::string text) { s_.detail = std::move(text); return *this; }
    Status& feed_down(std::string text) { s_.feed_down = std::move(text); return *this; }
    Status& paused_since(std::int64_t time) { s_.paused_since = time; return *this; }
    Status& syncing(bool on = true) { s_.syncing = on; return *this; }
    Status& progress(daemon::Progress p) { s_.progress = std::move(p); return *this; }
    Status& waiting(std::int64_t until, std::string why) { s_.waiting = daemon::Waiting{until, std::move(why)}; return *this; }
    Status& unwatched(std::uint64_t n, bool limit_reached = false) {
        s_.unwatched = n;
        s_.watch_limit_reached = limit_reached;
        return *this;
    }
    Status& last_synced(std::int64_t time) { s_.last_synced = time; return *this; }
    Status& skip(std::string text) { s_.skips.push_back(std::move(text)); return *this; }
    Status& not_applied(std::string path, std::string text, std::int64_t since) {
        s_.not_applied.push_back({std::move(path), std::move(text), since});
        return *this;
    }
    Status& not_applied_count(std::uint64_t n) { s_.not_applied_count = n; return *this; }

    const daemon::DaemonStatus& get() const { return s_; }

private:
    daemon::DaemonStatus s_;
};

inline hub::RootState root_with(hub::ConnectionState connection, std::string path = "/home/ann/Photos",
                                std::string root_id = "r-photos") {
    hub::RootState root;
    root.entry.path = std::move(path);
    root.entry.root_id = std::move(root_id);
    root.entry.server = "https://sync.example";
    root.connection = std::move(connection);
    return root;
}

inline hub::RootState connected(const Status& status) { return root_with(hub::connection::Connected{status.get()}); }
inline hub::RootState connecting() { return root_with(hub::connection::Connecting{}); }
inline hub::RootState not_running(std::string text, std::int64_t since) {
    return root_with(hub::connection::NotRunning{std::move(text), since});
}
inline hub::RootState untrusted(std::string text, std::int64_t since) {
    return root_with(hub::connection::Untrusted{std::move(text), since});
}
inline hub::RootState unreachable(std::string text, std::int64_t since) {
    return root_with(hub::connection::Unreachable{std::move(text), since});
}

}  // namespace murla::status::testing
