#include "daemon/connect.h"

#include <thread>

#include <fmt/format.h>

#include "platform/os_error.h"

namespace murla::daemon {

namespace {

Failure untrusted(std::string text) { return Failure{FailureKind::Untrusted, std::move(text)}; }

platform::PipeOpen open_with_busy_retries(std::string_view root_id, const BusyRetry& busy) {
    for (std::uint32_t retries = 0;; ++retries) {
        platform::PipeOpen opened = platform::open_daemon_pipe(root_id);
        if (opened.pipe || !platform::is_pipe_busy_error(opened.error) || retries >= busy.retries) return opened;
        if (busy.sleep) {
            busy.sleep(busy.wait);
        } else {
            std::this_thread::sleep_for(busy.wait);
        }
    }
}

}  // namespace

std::optional<Failure> check_owner(platform::PipeIdentity& pipe) {
    Result<platform::UserId> own = pipe.own_user();
    if (!own) return Failure{FailureKind::Unreachable, fmt::format("cannot tell who this is: {}", own.error())};

    // The pipe's own owner settles it when it is this user; when it cannot be read, ask who serves it.
    if (const auto owner = pipe.pipe_owner(); owner && *owner == *own) return std::nullopt;

    const Result<std::uint32_t> pid = pipe.server_process_id();
    if (!pid) {
        return untrusted(fmt::format(
            "the daemon's pipe is not owned by this user, and who serves it cannot be told: {}", pid.error()));
    }
    if (Result<void> opened = pipe.open_server_process(*pid); !opened) {
        return untrusted(fmt::format(
            "the daemon's pipe is not owned by this user, and process {}, which serves it, cannot be opened to "
            "tell who it runs as ({}): a daemon older than this tray owns its pipe that way, and updating it puts "
            "this right",
            *pid, opened.error()));
    }
    const Result<platform::UserId> server = pipe.server_process_user();
    if (!server) return untrusted(fmt::format("cannot tell who answers: {}", server.error()));
    if (*server == *own) return std::nullopt;
    return untrusted(fmt::format("a program of another user (process {}) answers at the daemon's address", *pid));
}

OrFailure<Connection> connect_daemon(std::string_view root_id, const BusyRetry& busy) {
    platform::PipeOpen opened = open_with_busy_retries(root_id, busy);
    if (!opened.pipe) {
        if (platform::is_no_daemon_error(opened.error)) return Failure{FailureKind::NotRunning, "no daemon answers"};
        return Failure{FailureKind::Unreachable,
                       fmt::format("cannot reach the daemon: {}", platform::os_error_text(opened.error))};
    }
    // On a failed check the pipe is closed here, before anything was written to it.
    if (std::optional<Failure> refused = check_owner(*opened.pipe)) return std::move(*refused);
    return std::move(opened.pipe);
}

}  // namespace murla::daemon
