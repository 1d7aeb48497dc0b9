#pragma once
// Writing to standard output and standard error without buffering: each call writes its whole
// text at once, so a report shows line by line as it is made.
//
// A process may have no stream at all (started without one): what would be printed is lost
// without an error. SIGPIPE is ignored by the program, so a reader that closed its end shows up
// here as EPIPE.

#include <string_view>

namespace murla::cli {

enum class Written {
    All,         // every byte was written
    NoStream,    // the stream is not open (EBADF)
    ReaderGone,  // the reader closed its end (EPIPE)
    Failed,      // any other error, such as a full disk
};

struct WriteOutcome {
    Written written = Written::All;
    int error = 0;  // the system error code unless All
};

// Writes every byte to the descriptor, going on after partial writes and interruptions.
WriteOutcome write_all(int fd, std::string_view bytes);

// The text and a line feed to standard output or standard error; a failure is dropped.
void print_line(std::string_view text);
void print_error_line(std::string_view text);

// One line of the "--probe" report on standard output. When the reader has gone, the process ends
// at once with exit code 0; when the write fails otherwise, it says why on standard error and ends
// with exit code 1. A missing stream loses the line and lets the report go on, so that its exit
// code still tells whether the registry could be read.
void report_line(std::string_view text);

// Makes a closed pipe an EPIPE error of the write instead of a signal that ends the process.
void ignore_broken_pipe_signal();

}  // namespace murla::cli
