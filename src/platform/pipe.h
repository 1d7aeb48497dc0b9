#pragma once
// A root daemon's pipe: opening it, talking over it, and the questions the owner check asks about
// who serves it. The retry and classification rules and every text for people live in
// daemon/connect.h; this layer only answers with system error codes and facts.
//
// Linux form: a stream socket named "murla-daemon-{root_id}" (byte for byte) in the abstract Unix
// socket namespace; who serves it comes from SO_PEERCRED (the listener's uid and pid).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/stream.h"

namespace murla::platform {

// "murla-daemon-{root_id}", the root_id exactly as given.
std::string daemon_pipe_name(std::string_view root_id);

// A user's identity as bytes; two identities are the same user when their bytes are equal.
using UserId = std::string;

// The owner check's questions, one call per step, in the order the check asks them.
class PipeIdentity {
public:
    virtual ~PipeIdentity() = default;
    // The tray's own user.
    virtual Result<UserId> own_user() = 0;
    // The pipe object's owner; none when it cannot be read (the reason is not needed).
    virtual std::optional<UserId> pipe_owner() = 0;
    // The id of the process that serves the pipe.
    virtual Result<std::uint32_t> server_process_id() = 0;
    // Opens that process to ask who it runs as (keeps what it opened for the next call).
    virtual Result<void> open_server_process(std::uint32_t pid) = 0;
    // The user the opened process runs as; releases the process.
    virtual Result<UserId> server_process_user() = 0;
};

// An open connection to a daemon's pipe, closed when destroyed.
class DaemonPipe : public ByteStream, public PipeIdentity {
public:
    // Reads and writes wait at most until this moment and then fail with ETIMEDOUT; none (the
    // default) waits as long as the daemon takes.
    virtual void set_deadline(std::optional<std::chrono::steady_clock::time_point> deadline) = 0;
    // Ends the connection in both directions; safe from another thread while a read or write waits
    // on it, which then returns at once (a read with the end of the stream). The daemon sees a
    // disconnect. The pipe stays to be closed by its owner. (Win32: CancelIoEx on the handle, then
    // every later read or write fails.)
    virtual void shut_down() = 0;
};

// One try to open the pipe, without waiting: the connection, or the system error code.
struct PipeOpen {
    std::unique_ptr<DaemonPipe> pipe;
    int error = 0;
};
PipeOpen open_daemon_pipe(std::string_view root_id);

// Whether an open error means that every instance of the pipe is busy (try again shortly).
bool is_pipe_busy_error(int error);

// Whether an open error means that nobody listens at the name (no daemon runs).
bool is_no_daemon_error(int error);

}  // namespace murla::platform
