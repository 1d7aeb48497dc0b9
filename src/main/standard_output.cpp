/*
 * Writes to the standard descriptors without buffering. write_all calls ::write until every byte
 * is out and classifies any failure by errno. print_line and print_error_line drop that outcome.
 * report_line instead turns it into going on, a quiet exit with 0, or a message followed by an
 * exit with 1.
 */
#include "main/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include <fmt/format.h>

#include "platform/os_error.h"
#include "platform/process_start.h"

namespace murla::cli {

namespace {

// EBADF means the descriptor is not open and EPIPE means the reader closed its end; every other
// errno counts as Failed.
Written kind_of(int error) {
    switch (error) {
        case EBADF:
            return Written::NoStream;
        case EPIPE:
            return Written::ReaderGone;
        default:
            return Written::Failed;
    }
}

void write_line(int fd, std::string_view text) {
    std::string line(text);
    line += '\n';
    (void)write_all(fd, line);
}

}  // namespace

WriteOutcome write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0) {
            // A write interrupted by a signal is simply retried.
            if (errno == EINTR) continue;
            return {kind_of(errno), errno};
        }
        // A zero-byte write for a non-empty buffer would loop forever, so it is reported as Failed
        // with EIO.
        if (wrote == 0) return {Written::Failed, EIO};
        // After a partial write only the remainder is retried. For example, 10 of 25 bytes written
        // leaves 15.
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return {};
}

void print_line(std::string_view text) { write_line(STDOUT_FILENO, text); }

void print_error_line(std::string_view text) { write_line(STDERR_FILENO, text); }

void report_line(std::string_view text) {
    // The text and its line feed go out from one buffer in one write_all call.
    std::string line(text);
    line += '\n';
    const WriteOutcome outcome = write_all(STDOUT_FILENO, line);
    switch (outcome.written) {
        case Written::All:
        case Written::NoStream:
            return;
        case Written::ReaderGone:
            // A reader that closed its end, as a pipe into a command that stops reading does, ends
            // the report quietly with code 0.
            platform::end_process_now(0);
        case Written::Failed:
            print_error_line(
                fmt::format("murla-tray: cannot write the report: {}", platform::os_error_text(outcome.error)));
            platform::end_process_now(1);
    }
}

void ignore_broken_pipe_signal() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace murla::cli
