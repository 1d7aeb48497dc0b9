/*
 * Reads a small regular file whole on Linux. read_file_if_present opens without blocking, turns a
 * missing file into none and a socket into its own refusal. It then lets check_regular_file refuse
 * anything but a regular file, checks the size, and reads in 8 KiB pieces up to small_file_limit.
 * Closer closes the descriptor on every way out.
 */
#include "platform/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/nul_path.h"
#include "platform/os_error.h"

namespace murla::platform {
namespace {

// Closes the descriptor when the reading ends, whichever way.
class Closer {
public:
    explicit Closer(int fd) : fd_(fd) {}
    ~Closer() { ::close(fd_); }
    Closer(const Closer&) = delete;
    Closer& operator=(const Closer&) = delete;

private:
    int fd_;
};

}  // namespace

Result<void> check_regular_file(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail(last_os_error_text());
    switch (info.st_mode & S_IFMT) {
        case S_IFREG: return {};
        // A folder gets the system's text for EISDIR, like any other system error.
        case S_IFDIR: return fail(os_error_text(EISDIR));
        case S_IFIFO: return fail(std::string(not_regular_pipe));
        case S_IFCHR:
        case S_IFBLK: return fail(std::string(not_regular_device));
        case S_IFSOCK: return fail(std::string(not_regular_socket));
        default: return fail(std::string(not_regular_other));
    }
}

Result<std::optional<std::string>> read_file_if_present(const std::filesystem::path& path) {
    if (auto clean = refuse_nul(path.native()); !clean) return std::move(clean).take_error();
    // Without O_NONBLOCK, opening a named pipe waits for a writer for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        // A missing file or folder on the way gives none, unlike an empty file, which gives an
        // empty string.
        if (code == ENOENT) return std::optional<std::string>();
        // A socket cannot be opened at all; say what stands there.
        struct stat info {};
        // Opening a socket fails with ENXIO; stat tells a socket apart from other causes of ENXIO.
        if (code == ENXIO && ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            return fail(std::string(not_regular_socket));
        return fail(os_error_text(code));
    }
    Closer closer(fd);
    if (Result<void> regular = check_regular_file(fd); !regular) return std::move(regular).take_error();
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail(last_os_error_text());
    // Checked before reserving, so the reservation never goes above the limit.
    if (static_cast<std::uintmax_t>(info.st_size) > small_file_limit) return fail(std::string(too_large));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(last_os_error_text());
        if (n == 0) break;
        // The file may grow while it is read.
        if (bytes.size() + static_cast<std::size_t>(n) > small_file_limit) return fail(std::string(too_large));
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return std::optional<std::string>(std::move(bytes));
}

}  // namespace murla::platform
