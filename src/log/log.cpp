#include "log/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "platform/read_file.h"
#include "registry/user_data_dir.h"

namespace murla::log {
namespace {

namespace fs = std::filesystem;

// Moves a log grown past the limit aside; any failure is left for the next line to retry.
void move_aside_when_large(const fs::path& log_file) {
    struct stat info {};
    if (::stat(log_file.c_str(), &info) != 0) return;
    if (static_cast<std::uintmax_t>(info.st_size) <= max_log_bytes) return;
    std::error_code ignored;
    fs::rename(log_file, fs::path(log_file).replace_filename("tray.log.old"), ignored);
}

// Appends to a regular file only: a named pipe or a device named "tray.log" gets nothing, and
// nothing waits for a reader of it.
void append_to(const fs::path& log_file, std::string_view line) {
    const int fd = ::open(log_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) return;
    if (!platform::check_regular_file(fd)) {
        ::close(fd);
        return;
    }
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace

std::string local_time_stamp(std::time_t now) {
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr) return fmt::format("{}", now);
    char buffer[64];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buffer, length);
}

void log_line_in(const std::optional<fs::path>& data_dir, std::string_view message, std::time_t now) {
    // Written without a check: a closed standard error loses the line and nothing else.
    const std::string error_line = fmt::format("murla-tray: {}\n", message);
    (void)std::fwrite(error_line.data(), 1, error_line.size(), stderr);
    (void)std::fflush(stderr);
    if (!data_dir) return;
    const fs::path log_file = *data_dir / "tray.log";
    move_aside_when_large(log_file);
    std::error_code ignored;
    fs::create_directories(*data_dir, ignored);
    append_to(log_file, fmt::format("{} {}\n", local_time_stamp(now), message));
}

void log_line(std::string_view message) { log_line_in(registry::user_data_dir(), message, std::time(nullptr)); }

}  // namespace murla::log
