#include "platform/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/nul_path.h"
#include "platform/os_error.h"

namespace murla::platform {

Result<LockFile> LockFile::open(const std::filesystem::path& path) {
    if (auto clean = refuse_nul(path.native()); !clean) return std::move(clean).take_error();
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(last_os_error_text());
    return LockFile(fd);
}

LockFile::LockFile(LockFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LockFile& LockFile::operator=(LockFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

LockFile::~LockFile() {
    if (fd_ >= 0) ::close(fd_);
}

LockAttempt LockFile::try_lock() {
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return {LockAttempt::Outcome::Locked, 0};
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return {LockAttempt::Outcome::HeldByAnother, 0};
        return {LockAttempt::Outcome::Failed, errno};
    }
}

}  // namespace murla::platform
