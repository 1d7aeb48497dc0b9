#include "platform/process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "support/wait_limit.h"

namespace murla::platform {
namespace {

using namespace std::chrono_literals;
using murla::testing::read_file;
using murla::testing::TempFolder;
using murla::testing::write_file;

// How long a started process may take to write its report: a loaded machine can keep it from a
// processor for many seconds. The wait ends as soon as the report is there.
constexpr auto report_limit = murla::testing::ready_limit;

// The processes whose command line names `text`, each with its state (R runnable, S sleeping, ...)
// and the time it spent on a processor and waiting for one: what a started process was doing when
// the wait for it gave up.
std::string processes_naming(const std::string& text) {
    std::string out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        if (read_file(entry.path() / "cmdline").find(text) == std::string::npos) continue;
        const std::string stat = read_file(entry.path() / "stat");
        const std::size_t name_end = stat.rfind(") ");
        unsigned long long ran = 0;
        unsigned long long waited = 0;
        std::istringstream(read_file(entry.path() / "schedstat")) >> ran >> waited;
        out += "pid " + entry.path().filename().string() + ": state " +
               (name_end == std::string::npos ? "?" : stat.substr(name_end + 2, 1)) + ", on a processor " +
               std::to_string(ran / 1'000'000) + " ms, waiting for one " + std::to_string(waited / 1'000'000) +
               " ms; ";
    }
    return out.empty() ? "no process names it" : out;
}

// Waits for a file that another process writes (it is renamed into place when complete).
std::optional<std::string> wait_for_file(const std::filesystem::path& path) {
    const auto limit = std::chrono::steady_clock::now() + report_limit;
    while (std::chrono::steady_clock::now() < limit) {
        if (std::filesystem::exists(path)) return read_file(path);
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string link_target(const std::string& link) {
    std::error_code error;
    return std::filesystem::read_symlink(link, error).string();
}

// Which of descriptors 0, 1 and 2 this process has open, as the report lists them.
std::string standard_descriptors() {
    std::string out;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) out += (out.empty() ? "" : " ") + std::to_string(fd);
    }
    return out;
}

// Starts the report program (started_process_report.cpp), which writes what it was started with
// to the folder's "report", one fact a line.
class StartDetached : public ::testing::Test {
protected:
    std::vector<std::string> arguments(std::vector<std::string> rest) {
        std::vector<std::string> out = {(folder / "report").string()};
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }
    Result<void> start(std::vector<std::string> rest) {
        return start_detached(MURLA_STARTED_PROCESS_REPORT, arguments(std::move(rest)), "MURLA_TRAY_RESTARTED=1");
    }
    std::vector<std::string> report() {
        const std::optional<std::string> text = wait_for_file(folder / "report");
        if (!text) {
            ADD_FAILURE() << "the started process wrote no report within " << report_limit.count() << " s; "
                          << processes_naming((folder / "report").string());
        }
        return text ? lines_of(*text) : std::vector<std::string>{};
    }
    TempFolder folder;
};

TEST_F(StartDetached, HandsOnArgumentsAndStandardHandlesAndAddsTheVariableToTheChildOnly) {
    // A descriptor that is not close-on-exec must not reach the new process.
    const int leak = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leak, 0);
    ASSERT_EQ(::dup2(leak, 99), 99);
    ::close(leak);
    ::setenv("MURLA_TRAY_RESTARTED", "0", 1);

    const Result<void> started = start({"--open", "settings", "", "two words", "ünï"});
    ::close(99);
    const char* after = std::getenv("MURLA_TRAY_RESTARTED");
    const std::string own_value = after ? after : "(unset)";
    ::unsetenv("MURLA_TRAY_RESTARTED");
    ASSERT_TRUE(started) << started.error();

    const std::vector<std::string> lines = report();
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(lines[0], "argc=5");
    EXPECT_EQ(lines[1], "arg=[--open]");
    EXPECT_EQ(lines[2], "arg=[settings]");
    EXPECT_EQ(lines[3], "arg=[]");
    EXPECT_EQ(lines[4], "arg=[two words]");
    EXPECT_EQ(lines[5], "arg=[ünï]");
    EXPECT_EQ(lines[6], "restarted=1");
    EXPECT_EQ(lines[7], "count=1");
    EXPECT_EQ(own_value, "0");  // this process's environment is unchanged
    EXPECT_EQ(lines[8], "fds=" + standard_descriptors()) << "every other descriptor is closed";
    EXPECT_EQ(lines[9], "stdin=" + link_target("/proc/self/fd/0") + " stdout=" + link_target("/proc/self/fd/1") +
                            " stderr=" + link_target("/proc/self/fd/2"));
    std::istringstream ids(lines[10]);
    std::string pid;
    std::string sid;
    ids >> pid >> sid;
    EXPECT_EQ(sid, "sid=" + pid.substr(4)) << "a session of its own";
    EXPECT_NE(pid, "pid=" + std::to_string(::getpid()));
}

TEST_F(StartDetached, StartsWithNoBlockedOrIgnoredSignals) {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    sigset_t old;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &old), 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_pipe {};
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &old_pipe), 0);

    const Result<void> started = start({});
    ::sigaction(SIGPIPE, &old_pipe, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ASSERT_TRUE(started) << started.error();

    // The report program read these two lines first thing, so they are what the start gave it.
    const std::vector<std::string> lines = report();
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[lines.size() - 2], "SigBlk:\t0000000000000000");
    // The C library keeps its own two internal signals ignored across the start; no other is.
    const std::string ignored = lines[lines.size() - 1];
    ASSERT_TRUE(ignored.starts_with("SigIgn:\t")) << ignored;
    const unsigned long long mask = std::stoull(ignored.substr(8), nullptr, 16);
    const unsigned long long internal = (1ull << (32 - 1)) | (1ull << (33 - 1));
    EXPECT_EQ(mask & ~internal, 0u) << ignored;
}

TEST_F(StartDetached, AProgramThatCannotRunIsAnError) {
    write_file(folder / "not-executable", "#!/bin/sh\n");
    ::chmod((folder / "not-executable").c_str(), 0644);
    struct Case {
        std::filesystem::path program;
        std::string error;
    };
    const std::vector<Case> cases = {
        {folder / "missing", "No such file or directory (os error 2)"},
        {folder / "not-executable", "Permission denied (os error 13)"},
        {folder.path(), "Permission denied (os error 13)"},
    };
    for (const Case& c : cases) {
        const Result<void> started = start_detached(c.program, {"x"}, "MURLA_TRAY_RESTARTED=1");
        ASSERT_FALSE(started) << c.program;
        EXPECT_EQ(started.error(), c.error) << c.program;
    }
}

TEST(OwnArguments, AreTheArgumentsAfterTheProgramsPath) {
    const Result<std::vector<std::string>> arguments = own_arguments();
    ASSERT_TRUE(arguments) << arguments.error();
    const std::vector<std::string> argv = ::testing::internal::GetArgvs();
    const std::vector<std::string> expected(argv.begin() + 1, argv.end());
    EXPECT_EQ(*arguments, expected);
}

}  // namespace
}  // namespace murla::platform
