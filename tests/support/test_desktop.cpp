#include "support/test_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/x11_probe.h"
#include "support/wait_limit.h"

namespace murla::testing {
namespace {

using namespace std::chrono_literals;

// The descriptor on which a started server says where it listens.
constexpr int said_fd = 3;

// Starts a program with its output thrown away (MURLA_DESKTOP_LOG names a file for the servers'
// complaints, when one is chasing them) and, when `said` is given, the write end of a pipe as
// descriptor 3. The child ends with the thread that started it (PR_SET_PDEATHSIG): a test that
// dies leaves no server behind.
pid_t spawn(std::vector<std::string> args, int said = -1) {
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
        if (const char* log = std::getenv("MURLA_DESKTOP_LOG")) {
            const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(fd, 2);
        }
        if (said >= 0) ::dup2(said, said_fd);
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

// Starts a server that writes one line on descriptor 3 once it accepts clients (Xvfb -displayfd,
// dbus-daemon --print-address) and gives that line; throws when it ends or stays silent.
std::string start_and_read_line(std::vector<std::string> args, pid_t& pid) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const std::string name = args[0];
    pid = spawn(std::move(args), fds[1]);
    ::close(fds[1]);
    std::string said;
    pollfd ready{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + ready_limit;
    while (said.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        if (::poll(&ready, 1, 200) <= 0) continue;
        char buffer[256];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0) break;  // it ended
        said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    const auto feed = said.find('\n');
    if (feed == std::string::npos || feed == 0) {
        end(pid);
        throw std::runtime_error(name + " did not start");
    }
    return said.substr(0, feed);
}

}  // namespace

TestDesktop::TestDesktop(DesktopParts parts) {
    try {
        if (parts.home) make_home();
        start_xvfb();
        if (parts.session_bus) start_bus();
        if (parts.notification_area) start_trayer();
    } catch (...) {
        end_all();
        throw;
    }
}

TestDesktop::~TestDesktop() { end_all(); }

void TestDesktop::end_display() {
    end(trayer_);
    end(xvfb_);
}

void TestDesktop::end_all() {
    if (ends_with_the_process_) {
        remove_home();
        return;
    }
    end(trayer_);
    end(bus_);
    end(xvfb_);
    remove_home();
    // The environment as it was, in the reverse order of the changes.
    for (auto change = saved_.rbegin(); change != saved_.rend(); ++change) {
        if (change->second) {
            ::setenv(change->first.c_str(), change->second->c_str(), 1);
        } else {
            ::unsetenv(change->first.c_str());
        }
    }
    saved_.clear();
}

void TestDesktop::remove_home() {
    if (!made_home_) return;
    std::error_code ignored;
    std::filesystem::remove_all(home_.parent_path(), ignored);
    made_home_ = false;
}

void TestDesktop::set_env(const std::string& name, const std::string& value) {
    const char* was = std::getenv(name.c_str());
    saved_.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void TestDesktop::unset_env(const std::string& name) {
    const char* was = std::getenv(name.c_str());
    saved_.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
    ::unsetenv(name.c_str());
}

void TestDesktop::make_home() {
    // A home made for the program already (the desktop sandbox's, with its recording default
    // program) is the desktop's.
    if (const char* made = std::getenv("MURLA_TEST_HOME"); made && *made) {
        home_ = made;
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "murla-desktop-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    home_ = std::filesystem::path(pattern) / "home";
    made_home_ = true;
    const auto runtime = std::filesystem::path(pattern) / "runtime";
    for (const auto& folder : {home_ / ".config", home_ / ".local" / "share", home_ / ".local" / "state", home_ / ".cache", runtime}) {
        std::filesystem::create_directories(folder);
    }
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    set_env("HOME", home_.c_str());
    set_env("XDG_CONFIG_HOME", (home_ / ".config").c_str());
    set_env("XDG_DATA_HOME", (home_ / ".local" / "share").c_str());
    set_env("XDG_CACHE_HOME", (home_ / ".cache").c_str());
    set_env("XDG_STATE_HOME", (home_ / ".local" / "state").c_str());
    set_env("XDG_RUNTIME_DIR", runtime.c_str());
    set_env("MURLA_TEST_HOME", home_.c_str());
    unset_env("XDG_CURRENT_DESKTOP");
}

void TestDesktop::start_xvfb() {
    const std::string number = start_and_read_line(
        {"Xvfb", "-displayfd", std::to_string(said_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
        xvfb_);
    display_ = ":" + number;
    set_env("DISPLAY", display_.c_str());
    set_env("GDK_BACKEND", "x11");
    unset_env("WAYLAND_DISPLAY");
    // No accessibility bus: starting one for each desktop only slows the tests down.
    set_env("NO_AT_BRIDGE", "1");
}

void TestDesktop::start_bus() {
    bus_address_ = start_and_read_line(
        {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=" + std::to_string(said_fd)}, bus_);
    set_env("DBUS_SESSION_BUS_ADDRESS", bus_address_.c_str());
}

void TestDesktop::start_trayer() {
    // trayer now and then fails to reach a server that has just come up: it is started again.
    for (int tries = 0; tries < 5; ++tries) {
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
    throw std::runtime_error("trayer did not come up");
}

}  // namespace murla::testing
