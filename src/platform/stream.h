#pragma once
// A connected byte stream: the open pipe to a daemon.
//
// Contract for every implementation:
// - read() waits for at least one byte; it returns 0 bytes at the end of the stream, which
//   includes the other end having closed the pipe (Windows: ERROR_BROKEN_PIPE, ERROR_NO_DATA;
//   Linux: ECONNRESET, EPIPE). A read interrupted by the system is repeated.
// - write() writes at least one byte or fails; a write to a closed pipe fails with an error and
//   never raises a signal. An interrupted write is repeated.
// - Errors are system error codes, worded by os_error_text().

#include <cstddef>

namespace murla::platform {

struct IoResult {
    std::size_t bytes = 0;
    int error = 0;  // 0 on success
};

class ByteStream {
public:
    virtual ~ByteStream() = default;
    virtual IoResult read(char* buffer, std::size_t size) = 0;
    virtual IoResult write(const char* data, std::size_t size) = 0;
};

}  // namespace murla::platform
