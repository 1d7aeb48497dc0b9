#pragma once
// Lines on a daemon's pipe: a request is one compact JSON object and a line feed; replies are read
// one line at a time, at most 16 MiB counted with the line feed.

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "daemon/reply.h"
#include "daemon/request.h"
#include "platform/result.h"
#include "platform/stream.h"

namespace murla::daemon {

inline constexpr std::size_t reply_line_limit = 16 * 1024 * 1024;
inline constexpr std::size_t read_buffer_size = 8192;

// Writes one request and its line feed in a single write-everything call. The error is the
// system's text ("{} (os error {})"); callers word it "cannot ask the daemon: {}".
Result<void> write_request(platform::ByteStream& stream, const Request& request);

// The connection's buffered reader: bytes after a line feed stay for the next read.
class ReplyReader {
public:
    explicit ReplyReader(platform::ByteStream& stream) : stream_(stream) {}

    // A reply; none when the stream ended before any byte of a new line; or an error text. A large
    // line (platform::large_handling_bytes on) waits for any other large line's parse in the
    // process to end before its own.
    Result<std::optional<Reply>> read_daemon_reply();

    // The size of the last line read, with its line feed (0 before the first). After a large line
    // that was read, the caller gives the heap's free memory back once it has handled the reply
    // (platform::give_back_after); after one that failed, the reader has done so.
    std::size_t last_line_bytes() const { return last_line_bytes_; }

private:
    platform::ByteStream& stream_;
    std::array<char, read_buffer_size> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::string line_;
    std::size_t last_line_bytes_ = 0;
};

}  // namespace murla::daemon
