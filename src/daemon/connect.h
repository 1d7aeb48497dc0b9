#pragma once
// Opening a root daemon's pipe, and making sure that it is served by the tray's own user before
// anything is written to it. A failure comes back as one of the three failure kinds of a root's
// connection, with a text for people that callers store or show as it is.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "platform/pipe.h"

namespace murla::daemon {

enum class FailureKind { NotRunning, Untrusted, Unreachable };

struct Failure {
    FailureKind kind = FailureKind::Unreachable;
    std::string text;
    bool operator==(const Failure&) const = default;
};

// A value, or a failure with its kind.
template <class T>
using OrFailure = std::variant<T, Failure>;

// An open, checked connection to a daemon; the caller owns it and closes it by dropping it.
using Connection = std::unique_ptr<platform::DaemonPipe>;

// While every instance of the pipe is busy: up to `retries` retries, `wait` apart.
struct BusyRetry {
    std::uint32_t retries = 20;
    std::chrono::milliseconds wait{100};
    // How to wait between tries; empty sleeps the calling thread.
    std::function<void(std::chrono::milliseconds)> sleep;
};

// Opens the root's pipe and checks who serves it. Blocking (about 2 s while the pipe stays busy);
// never call it on the main thread. On a failure nothing stays open and nothing was written.
OrFailure<Connection> connect_daemon(std::string_view root_id, const BusyRetry& busy = {});

// The owner check on an open pipe: none when the tray's own user serves it, else why not.
std::optional<Failure> check_owner(platform::PipeIdentity& pipe);

}  // namespace murla::daemon
