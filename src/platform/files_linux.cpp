#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/nul_path.h"
#include "platform/os_error.h"

namespace murla::platform {
namespace {

int open_retrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// fsync, then close; the first error wins. A close interrupted by a signal has still closed.
Result<void> sync_and_close(int fd) {
    int error = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error != 0) return fail(os_error_text(error));
    return {};
}

}  // namespace

Result<void> write_new_file(const std::filesystem::path& path, std::string_view bytes) {
    if (auto clean = refuse_nul(path.native()); !clean) return clean;
    const int fd = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(last_os_error_text());
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return fail(os_error_text(error));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return sync_and_close(fd);
}

Result<void> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (auto clean = refuse_nul(from.native()); !clean) return clean;
    if (auto clean = refuse_nul(to.native()); !clean) return clean;
    if (::rename(from.c_str(), to.c_str()) != 0) return fail(last_os_error_text());
    return {};
}

Result<void> sync_folder(const std::filesystem::path& folder) {
    if (auto clean = refuse_nul(folder.native()); !clean) return clean;
    const int fd = open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(last_os_error_text());
    return sync_and_close(fd);
}

void remove_file(const std::filesystem::path& path) {
    if (holds_nul(path.native())) return;
    ::unlink(path.c_str());
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace murla::platform
