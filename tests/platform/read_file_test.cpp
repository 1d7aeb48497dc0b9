#include "platform/read_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace murla::platform {
namespace {

namespace fs = std::filesystem;

// What reading the file gives, as one text: "none", "bytes:{}" or "error:{}".
std::string outcome_of(const Result<std::optional<std::string>>& read) {
    if (!read) return "error:" + read.error();
    if (!read->has_value()) return "none";
    return "bytes:" + std::to_string((*read)->size());
}

// The same, read in a child process that the alarm ends after 30 s, so a reader that waits
// fails the test instead of stopping it.
std::string read_within_30_seconds(const fs::path& path) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        ::alarm(30);
        const std::string outcome = outcome_of(read_file_if_present(path));
        (void)!::write(pipe_fds[1], outcome.data(), outcome.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string outcome;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) outcome.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return outcome;
}

TEST(ReadFileIfPresent, ReadsRegularFilesOnlyAndNeverWaits) {
    murla::testing::TempFolder folder;
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        std::string outcome;
        bool could_wait = false;  // read in a child process with an alarm
    };
    const Case cases[] = {
        {"a regular file", [](const fs::path& p) { murla::testing::write_file(p, "{\"roots\":[]}"); }, "bytes:12"},
        {"an empty file", [](const fs::path& p) { murla::testing::write_file(p, ""); }, "bytes:0"},
        {"nothing", [](const fs::path&) {}, "none"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "error:Is a directory (os error 21)"},
        {"a named pipe with no writer", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); },
         "error:it is a named pipe, not a regular file", true},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "error:it is a device, not a regular file", true},
        {"a socket",
         [](const fs::path& p) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
             (void)::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
             ::close(fd);
         },
         "error:it is a socket, not a regular file", true},
        {"a file of exactly the limit",
         [](const fs::path& p) { murla::testing::write_file(p, ""); fs::resize_file(p, small_file_limit); },
         "bytes:" + std::to_string(small_file_limit)},
        {"a file one byte larger",
         [](const fs::path& p) { murla::testing::write_file(p, ""); fs::resize_file(p, small_file_limit + 1); },
         "error:it is larger than 64 MiB, far more than such a file holds"},
    };
    int round = 0;
    for (const Case& c : cases) {
        const fs::path path = folder / ("f" + std::to_string(round++));
        c.make(path);
        EXPECT_EQ(c.could_wait ? read_within_30_seconds(path) : outcome_of(read_file_if_present(path)), c.outcome) << c.name;
        std::error_code ignored;
        fs::remove(path, ignored);
    }
}

TEST(ReadFileIfPresent, RefusesWhatIsNoRegularFileAmongOpenDescriptors) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const Result<void> pipe_end = check_regular_file(fds[0]);
    ASSERT_FALSE(pipe_end.ok());
    EXPECT_EQ(pipe_end.error(), "it is a named pipe, not a regular file");
    ::close(fds[0]);
    ::close(fds[1]);
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null_fd, 0);
    EXPECT_FALSE(check_regular_file(null_fd).ok());
    ::close(null_fd);
}

}  // namespace
}  // namespace murla::platform
