#include "platform/pipe.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/os_error.h"

namespace murla::platform {

std::string daemon_pipe_name(std::string_view root_id) {
    std::string name = "murla-daemon-";
    name.append(root_id);
    return name;
}

namespace {

UserId user_id_of(uid_t uid) { return "uid:" + std::to_string(uid); }

class SocketPipe final : public DaemonPipe {
public:
    explicit SocketPipe(int fd) : fd_(fd) {}
    ~SocketPipe() override { ::close(fd_); }

    IoResult read(char* buffer, std::size_t size) override {
        for (;;) {
            if (const int error = wait_for(POLLIN)) return {0, error};
            const ssize_t n = ::recv(fd_, buffer, size, 0);
            if (n >= 0) return {static_cast<std::size_t>(n), 0};
            if (errno == EINTR) continue;
            // The daemon closed its end: the end of the stream, not a failure.
            if (errno == ECONNRESET || errno == EPIPE) return {0, 0};
            return {0, errno};
        }
    }

    IoResult write(const char* data, std::size_t size) override {
        for (;;) {
            if (const int error = wait_for(POLLOUT)) return {0, error};
            const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
            if (n >= 0) return {static_cast<std::size_t>(n), 0};
            if (errno == EINTR) continue;
            return {0, errno};
        }
    }

    void set_deadline(std::optional<std::chrono::steady_clock::time_point> deadline) override { deadline_ = deadline; }

    // A poll waiting on the socket wakes with POLLIN | POLLHUP, and recv then reads the end.
    void shut_down() override { ::shutdown(fd_, SHUT_RDWR); }

    Result<UserId> own_user() override { return user_id_of(::geteuid()); }

    std::optional<UserId> pipe_owner() override {
        const auto peer = peer_credentials();
        if (!peer) return std::nullopt;
        return user_id_of(peer->uid);
    }

    Result<std::uint32_t> server_process_id() override {
        const auto peer = peer_credentials();
        if (!peer) return fail(os_error_text(peer_error_));
        return static_cast<std::uint32_t>(peer->pid);
    }

    // The listener's credentials were fixed when it started listening; there is no process to
    // open, so "opening" takes its user from them.
    Result<void> open_server_process(std::uint32_t) override {
        const auto peer = peer_credentials();
        if (!peer) return fail(os_error_text(peer_error_));
        server_user_ = user_id_of(peer->uid);
        return {};
    }

    Result<UserId> server_process_user() override {
        if (!server_user_) return fail(os_error_text(ESRCH));
        UserId user = std::move(*server_user_);
        server_user_.reset();
        return user;
    }

private:
    std::optional<ucred> peer_credentials() {
        ucred cred{};
        socklen_t length = sizeof cred;
        if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) {
            peer_error_ = errno;
            return std::nullopt;
        }
        return cred;
    }

    // 0 when the socket is ready for `events`, ETIMEDOUT when the deadline passed first, or the
    // error of the wait. Without a deadline the blocking call itself waits.
    int wait_for(short events) {
        if (!deadline_) return 0;
        for (;;) {
            const auto left = *deadline_ - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) return ETIMEDOUT;
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            pollfd entry{fd_, events, 0};
            const int ready = ::poll(&entry, 1, ms > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(ms));
            if (ready > 0) return 0;  // readable, writable, closed or failed: the call itself tells
            if (ready < 0 && errno != EINTR) return errno;
        }
    }

    int fd_;
    int peer_error_ = 0;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::optional<UserId> server_user_;
};

}  // namespace

PipeOpen open_daemon_pipe(std::string_view root_id) {
    const std::string name = daemon_pipe_name(root_id);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The abstract namespace: a leading NUL byte, then the name; no file stands behind it.
    if (name.size() + 1 > sizeof address.sun_path) return {nullptr, ENAMETOOLONG};
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return {nullptr, errno};
    // Without waiting: a full backlog answers EAGAIN at once, like a busy pipe.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const int error = errno;
        ::close(fd);
        return {nullptr, error};
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        return {nullptr, error};
    }
    return {std::make_unique<SocketPipe>(fd), 0};
}

bool is_pipe_busy_error(int error) { return error == EAGAIN; }

bool is_no_daemon_error(int error) { return error == ECONNREFUSED || error == ENOENT || error == EADDRNOTAVAIL; }

}  // namespace murla::platform
