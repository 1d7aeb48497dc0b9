#include "support/desktop_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/x11_probe.h"

namespace murla::testing {
namespace {

// The child ends with the thread that started it (PR_SET_PDEATHSIG): a test that dies leaves no
// server behind.
pid_t spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot start " + args[0]);
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // MURLA_DESKTOP_LOG names a file for the servers' complaints, when one is chasing them.
        if (const char* log = std::getenv("MURLA_DESKTOP_LOG")) {
            const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(fd, 2);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

void end(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// Whether an X server answers on display `number` through its abstract socket. Servers of other
// users of this machine may live in another /tmp but share the abstract namespace, which clients
// try first: such a display is never ours.
bool display_answers(int number) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const bool answered = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    ::close(fd);
    return answered || std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock");
}

// Starts Xvfb on `number`; true once it is ready (it writes its number to the pipe then).
bool start_xvfb(int number, pid_t& pid) {
    using namespace std::chrono_literals;
    int fds[2];
    if (::pipe(fds) != 0) return false;  // inherited: Xvfb writes its display here when ready
    pid = spawn({"Xvfb", ":" + std::to_string(number), "-displayfd", std::to_string(fds[1]), "-screen", "0",
                 "1280x800x24", "-nolisten", "tcp"});
    ::close(fds[1]);
    std::string said;
    pollfd ready{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (::poll(&ready, 1, 200) <= 0) continue;
        char buffer[32];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0) break;  // it ended: the display was taken
        said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    if (said.find('\n') == std::string::npos) {
        end(pid);
        return false;
    }
    return true;
}

}  // namespace

DesktopSession::DesktopSession() {
    using namespace std::chrono_literals;
    int number = 200 + static_cast<int>(::getpid() % 4000);
    for (int tries = 0;; ++tries, ++number) {
        if (tries == 50) throw std::runtime_error("Xvfb did not start");
        if (display_answers(number)) continue;
        if (start_xvfb(number, xvfb_)) break;
    }
    display_ = ":" + std::to_string(number);
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");

    // trayer now and then fails to reach a server that has just come up: it is started again.
    for (int tries = 0;; ++tries) {
        if (tries == 5) {
            end(xvfb_);
            throw std::runtime_error("trayer did not come up");
        }
        trayer_ = spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                         "--SetDockType", "true", "--transparent", "false"});
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        bool alive = true;
        while (alive && std::chrono::steady_clock::now() < deadline) {
            if (x11::find_window("panel", "trayer")) return;
            alive = ::waitpid(trayer_, nullptr, WNOHANG) == 0;
            std::this_thread::sleep_for(50ms);
        }
        if (alive) {
            end(trayer_);
        } else {
            trayer_ = -1;
        }
    }
}

void DesktopSession::end_display() {
    end(trayer_);
    end(xvfb_);
}

DesktopSession::~DesktopSession() { end_display(); }

}  // namespace murla::testing
