#pragma once
// The built program run as a child process, with an environment made from scratch (and the test's
// own cache folder, when the environment names none), its output read through pipes.
//
//     ChildProcess child({.args = {"--probe"}, .env = {"LC_ALL=C", "MURLA_USER_DIR=/tmp/x"}});
//     ChildProcess::Ended ended = child.wait();   // exit code, standard output, standard error
//
// Standard output may instead go to a file (such as /dev/full or /dev/null), or to a pipe whose
// reading end the test closes early (`close_stdout`). Standard input is /dev/null.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/wait_limit.h"

namespace murla::testing {

class ChildProcess {
public:
    struct Options {
        std::string program = MURLA_TRAY_PROGRAM;
        std::vector<std::string> args;
        std::vector<std::string> env;          // "NAME=value", the whole environment
        std::optional<std::string> stdout_to;  // a file to open for writing instead of a pipe
    };
    struct Ended {
        int exit_code = -1;  // -1 when a signal ended it
        std::string out;
        std::string err;
    };

    explicit ChildProcess(Options options) {
        int out[2] = {-1, -1};
        int err[2] = {-1, -1};
        if (::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        if (!options.stdout_to && ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (options.stdout_to) {
            posix_spawn_file_actions_addopen(&actions, 1, options.stdout_to->c_str(), O_WRONLY, 0);
        } else {
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        }
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);

        // The program starts with SIGPIPE at its default, as from a shell.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

        std::vector<std::string> argv_text = {options.program};
        argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
        std::vector<char*> argv = pointers(argv_text);
        keep_caches_in_the_tests_folder(options.env);
        std::vector<char*> envp = pointers(options.env);
        const int spawned =
            ::posix_spawn(&pid_, options.program.c_str(), &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(err[1]);
        if (out[1] >= 0) ::close(out[1]);
        if (spawned != 0) throw std::runtime_error("posix_spawn: " + std::to_string(spawned));
        out_ = out[0];
        err_ = err[0];
    }

    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        close_fd(out_);
        close_fd(err_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of standard output without its line feed; none at its end or after `limit`.
    std::optional<std::string> read_line(std::chrono::milliseconds limit = ready_limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (const std::size_t end = out_text_.find('\n'); end != std::string::npos) {
                std::string line = out_text_.substr(0, end);
                out_text_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (out_ < 0 || left.count() <= 0) return std::nullopt;
            pollfd ready{out_, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
            if (!read_some(out_, out_text_)) close_fd(out_);
        }
    }

    // Closes this end of the pipe of standard output: the program's next write finds no reader.
    void close_stdout() { close_fd(out_); }

    pid_t pid() const { return pid_; }

    // Whether the program is still running, without waiting.
    bool running() {
        if (ended_) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = status;
            pid_ = -1;
        }
        return !ended_;
    }

    // Reads both streams to their ends and waits for the program to end.
    Ended wait() {
        while (out_ >= 0 || err_ >= 0) {
            pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                throw std::runtime_error("poll");
            }
            if (fds[0].revents != 0 && !read_some(out_, out_text_)) close_fd(out_);
            if (fds[1].revents != 0 && !read_some(err_, err_text_)) close_fd(err_);
        }
        if (!ended_) {
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            ended_ = status;
            pid_ = -1;
        }
        Ended ended;
        ended.exit_code = WIFEXITED(*ended_) ? WEXITSTATUS(*ended_) : -1;
        ended.out = std::move(out_text_);
        ended.err = std::move(err_text_);
        return ended;
    }

private:
    // The libraries the program loads keep caches (Mesa's shader cache, fontconfig's) in
    // XDG_CACHE_HOME, and without it Mesa in the password file's home, not in HOME: an environment
    // that does not name one gets the test's own, so they stay in the test's folder.
    static void keep_caches_in_the_tests_folder(std::vector<std::string>& env) {
        const char* cache = std::getenv("XDG_CACHE_HOME");
        if (cache == nullptr) return;
        for (const std::string& entry : env) {
            if (entry.starts_with("XDG_CACHE_HOME=")) return;
        }
        env.push_back(std::string("XDG_CACHE_HOME=") + cache);
    }

    static std::vector<char*> pointers(std::vector<std::string>& texts) {
        std::vector<char*> out;
        for (std::string& text : texts) out.push_back(text.data());
        out.push_back(nullptr);
        return out;
    }
    static void close_fd(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // Appends what is there; false at the end of the stream.
    static bool read_some(int fd, std::string& into) {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            into.append(buffer, static_cast<std::size_t>(got));
            return true;
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string out_text_;
    std::string err_text_;
    std::optional<int> ended_;
};

// Runs the program to its end.
inline ChildProcess::Ended run_program(ChildProcess::Options options) { return ChildProcess(std::move(options)).wait(); }

}  // namespace murla::testing
