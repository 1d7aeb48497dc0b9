/*
 * Runs Xvfb as a child with -displayfd, so Xvfb picks a free display and writes its number to a
 * pipe. start reads that number and points DISPLAY and GTK's backend at it. The destructor ends
 * and reaps the child whenever a spawn succeeded, whether or not a number came back.
 */
#include "page/xvfb.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace murla::test {

PrivateXServer::~PrivateXServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::string PrivateXServer::start() {
    int fds[2];
    // O_CLOEXEC keeps both ends out of the child; the dup2 copy at descriptor 3 does not carry the
    // flag, so only that copy survives the exec.
    if (pipe2(fds, O_CLOEXEC) != 0) return std::string("pipe: ") + std::strerror(errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child keeps the write end as descriptor 3, where Xvfb writes its display number.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    // Xvfb reports every display number it finds taken on its way; only the outcome matters.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string screen = "1280x1024x24";
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
                          nullptr};
    int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, read returns 0 once Xvfb exits without writing.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        // Reset so the destructor does not signal a child that never ran.
        pid_ = -1;
        return std::string("cannot start Xvfb: ") + std::strerror(spawned);
    }
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos) {
        // Gives up after 20 seconds without data, or on a read error or end of file.
        if (poll(&wait, 1, 20000) <= 0) break;
        char buffer[32];
        ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        number.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    if (auto end = number.find('\n'); end != std::string::npos) {
        number.resize(end);
        setenv("DISPLAY", (":" + number).c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        unsetenv("WAYLAND_DISPLAY");
        return {};
    }
    // pid_ stays set here, so the destructor still ends the server.
    return "Xvfb gave no display number";
}

}  // namespace murla::test
