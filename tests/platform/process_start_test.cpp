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

namespace murla::platform {
namespace {

using namespace std::chrono_literals;
using murla::testing::read_file;
using murla::testing::TempFolder;
using murla::testing::write_file;

// Waits for a file that another process writes (it is renamed into place when complete).
std::optional<std::string> wait_for_file(const std::filesystem::path& path) {
    const auto limit = std::chrono::steady_clock::now() + 10s;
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

// A shell script that reports what it was started with, one fact a line:
// its arguments, its value of MURLA_TRAY_RESTARTED, how many such variables it has, its
// descriptors, what its standard input and error are (its output goes to the report), its process
// and session ids, its blocked and ignored signals.
const char* const report_script = R"script(out="$1"; shift
{
  printf 'argc=%s\n' "$#"
  for a in "$@"; do printf 'arg=[%s]\n' "$a"; done
  printf 'restarted=%s\n' "$MURLA_TRAY_RESTARTED"
  printf 'count=%s\n' "$(env | grep -c '^MURLA_TRAY_RESTARTED=')"
  printf 'fds=%s\n' "$(ls /proc/$$/fd | tr '\n' ' ')"
  printf 'stdin=%s stderr=%s\n' "$(readlink /proc/$$/fd/0)" "$(readlink /proc/$$/fd/2)"
  read -r pid comm state ppid pgrp sid rest < /proc/$$/stat
  printf 'pid=%s sid=%s\n' "$pid" "$sid"
  grep -E '^Sig(Blk|Ign):' /proc/$$/status
} > "$out.tmp"
mv "$out.tmp" "$out"
)script";

class StartDetached : public ::testing::Test {
protected:
    std::vector<std::string> arguments(std::vector<std::string> rest) {
        std::vector<std::string> out = {"-c", report_script, "sh", (folder / "report").string()};
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }
    std::vector<std::string> report() {
        const std::optional<std::string> text = wait_for_file(folder / "report");
        if (!text) ADD_FAILURE() << "the started process wrote no report";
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

    const Result<void> started =
        start_detached("/bin/sh", arguments({"--open", "settings", "", "two words", "ünï"}), "MURLA_TRAY_RESTARTED=1");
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
    EXPECT_EQ(lines[8].find(" 99 "), std::string::npos) << lines[8];
    EXPECT_EQ(lines[9], "stdin=" + link_target("/proc/self/fd/0") + " stderr=" + link_target("/proc/self/fd/2"));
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

    const Result<void> started = start_detached("/bin/sh", arguments({}), "MURLA_TRAY_RESTARTED=1");
    ::sigaction(SIGPIPE, &old_pipe, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ASSERT_TRUE(started) << started.error();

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
