// Running the tray: the single-instance lock, the start log, the settings, and a start with no display.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <variant>

#include "main/program_fixture.h"
#include "main/tray_lock.h"
#include "support/lock_holder.h"

namespace murla::testing {
namespace {

using namespace std::chrono_literals;

const std::string started =
    "murla-tray: murla-tray {version} starting\n"
    "murla-tray: cannot start the tray: cannot open the display\n";
const std::string refused = "murla-tray: another murla-tray of this user is running: leaving it be\n";

// The log file's lines without their time stamps ("2026-03-05 14:07:09 "), after checking their form.
std::string log_messages(const std::string& log) {
    const auto is_stamp = [](std::string_view line) {
        constexpr std::string_view form = "dddd-dd-dd dd:dd:dd ";
        if (line.size() < form.size()) return false;
        for (std::size_t i = 0; i < form.size(); ++i) {
            const bool digit = line[i] >= '0' && line[i] <= '9';
            if (form[i] == 'd' ? !digit : line[i] != form[i]) return false;
        }
        return true;
    };
    std::string messages;
    for (std::size_t at = 0; at < log.size();) {
        const std::size_t end = std::min(log.find('\n', at), log.size());
        const std::string_view line(log.data() + at, end - at);
        EXPECT_TRUE(is_stamp(line)) << line;
        messages.append(line.substr(std::min<std::size_t>(20, line.size())));
        messages += '\n';
        at = end + 1;
    }
    return messages;
}

class RunTray : public ProgramTest {};

TEST_F(RunTray, StartsUpToTheMissingDisplay) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--open", "conflicts"}}) {
        std::filesystem::remove_all(data);
        const auto ended = run(args);
        EXPECT_EQ(ended.exit_code, 1);
        EXPECT_EQ(ended.out, "");
        EXPECT_EQ(placeholders(ended.err), started);
        EXPECT_EQ(placeholders(log_messages(read_file(data / "tray.log"))),
                  "murla-tray {version} starting\n"
                  "cannot start the tray: cannot open the display\n");
        EXPECT_EQ(read_file(data / "tray.lock"), "");
    }
}

TEST_F(RunTray, UnreadableSettingsAreLogged) {
    write_file(data / "tray.json", "{\"clock\":");
    const auto ended = run({});
    EXPECT_EQ(ended.exit_code, 1);
    EXPECT_EQ(placeholders(ended.err),
              "murla-tray: murla-tray {version} starting\n"
              "murla-tray: cannot read {temp}/data/tray.json: syntax error while parsing value - unexpected end of "
              "input; expected '[', '{', or a literal at line 1 column 9: using the defaults until a setting is "
              "changed\n"
              "murla-tray: cannot start the tray: cannot open the display\n");
}

TEST_F(RunTray, ASecondTrayLeavesTheFirstBe) {
    std::filesystem::create_directories(data);
    LockHolder first(data / "tray.lock");  // a running tray in another process
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--open", "settings"}}) {
        const auto began = std::chrono::steady_clock::now();
        const auto ended = run(args);
        EXPECT_EQ(ended.exit_code, 0);
        EXPECT_EQ(ended.err, refused);
        EXPECT_LT(std::chrono::steady_clock::now() - began, 10s) << "it must not wait";
    }
    EXPECT_EQ(placeholders(log_messages(read_file(data / "tray.log"))),
              "another murla-tray of this user is running: leaving it be\n"
              "another murla-tray of this user is running: leaving it be\n");
}

TEST_F(RunTray, ARestartedTrayWaitsForTheOldOne) {
    std::filesystem::create_directories(data);
    auto first = std::make_unique<LockHolder>(data / "tray.lock");
    env["MURLA_TRAY_RESTARTED"] = "";  // its presence alone counts
    ChildProcess restarted(options({"--open", "status"}));
    std::this_thread::sleep_for(400ms);
    EXPECT_TRUE(restarted.running());
    first.reset();  // the old tray ends
    const auto ended = restarted.wait();
    EXPECT_EQ(ended.exit_code, 1);
    EXPECT_EQ(placeholders(ended.err), started);
}

TEST_F(RunTray, ALockThatCannotBeTakenDoesNotStopTheStart) {
    write_file(temp / "file", "");
    env["MURLA_USER_DIR"] = (temp / "file" / "data").string();
    const auto ended = run({});
    EXPECT_EQ(ended.exit_code, 1);
    EXPECT_EQ(placeholders(ended.err),
              "murla-tray: cannot take the tray's lock, starting anyway: cannot make {temp}/file/data: Not a "
              "directory (os error 20)\n"
              "murla-tray: murla-tray {version} starting\n"
              "murla-tray: cannot read {temp}/file/data/tray.json: Not a directory (os error 20): using the defaults "
              "until a setting is changed\n"
              "murla-tray: cannot start the tray: cannot open the display\n");
}

// Started with some of its standard streams closed: the files it opens later never take their
// place, so no log line lands in "tray.lock".
TEST_F(RunTray, ClosedStandardStreamsAreNotTakenByItsFiles) {
    const std::vector<std::vector<int>> cases = {{2}, {1, 2}, {0, 1, 2}, {0}};
    for (const std::vector<int>& closed : cases) {
        std::filesystem::remove_all(data);
        std::vector<std::string> env_text;
        for (const auto& [name, value] : env) {
            if (value) env_text.push_back(name + "=" + *value);
        }
        std::vector<char*> envp;
        for (std::string& text : env_text) envp.push_back(text.data());
        envp.push_back(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (const int fd : closed) ::close(fd);
            char* argv[] = {const_cast<char*>(MURLA_TRAY_PROGRAM), nullptr};
            ::execve(MURLA_TRAY_PROGRAM, argv, envp.data());
            ::_exit(127);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << closed.size();
        EXPECT_EQ(read_file(data / "tray.lock"), "") << closed.size();
        EXPECT_EQ(placeholders(log_messages(read_file(data / "tray.log"))),
                  "murla-tray {version} starting\n"
                  "cannot start the tray: cannot open the display\n")
            << closed.size();
    }
}

// A named pipe in the log's place gets no line and does not hold up the start.
TEST_F(RunTray, ALogThatIsANamedPipeDoesNotStopTheStart) {
    std::filesystem::create_directories(data);
    ASSERT_EQ(::mkfifo((data / "tray.log").c_str(), 0600), 0);
    ChildProcess tray(options({}));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (tray.running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    ASSERT_FALSE(tray.running()) << "it waits for a reader of tray.log";
    const auto ended = tray.wait();
    EXPECT_EQ(ended.exit_code, 1);
    EXPECT_EQ(placeholders(ended.err), started);
    EXPECT_TRUE(std::filesystem::is_fifo(data / "tray.log"));
}

TEST_F(RunTray, NoHomeDirectory) {
    env["MURLA_USER_DIR"] = std::nullopt;
    env["HOME"] = std::nullopt;
    const auto ended = run({});
    EXPECT_EQ(ended.exit_code, 1);
    EXPECT_EQ(placeholders(ended.err),
              "murla-tray: cannot take the tray's lock, starting anyway: no home directory\n" + started);
}

// --- The lock itself, with a short second -------------------------------------------------------

class TrayLockTest : public ::testing::Test {
protected:
    TempFolder temp;
    const std::filesystem::path dir = temp / "a" / "b";
    const TrayLockTiming quick{.second = 20ms, .retry_wait = 5ms};
};

TEST_F(TrayLockTest, TakenAndHeldUntilDropped) {
    TrayLock lock = take_tray_lock(dir, false, quick);
    ASSERT_TRUE(std::holds_alternative<tray_lock::Held>(lock));
    EXPECT_TRUE(std::filesystem::exists(dir / "tray.lock"));
    const int fd = std::get<tray_lock::Held>(lock).file.native_handle();
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "a started process must not hold the lock";

    EXPECT_TRUE(std::holds_alternative<tray_lock::OtherTray>(take_tray_lock(dir, false, quick)));
    lock = tray_lock::OtherTray{};
    EXPECT_TRUE(std::holds_alternative<tray_lock::Held>(take_tray_lock(dir, false, quick)));
}

TEST_F(TrayLockTest, ARestartedTrayGivesUpAfterFifteenSeconds) {
    std::filesystem::create_directories(dir);
    LockHolder other(dir / "tray.lock");
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(std::holds_alternative<tray_lock::OtherTray>(take_tray_lock(dir, true, quick)));
    const auto waited = std::chrono::steady_clock::now() - began;
    EXPECT_GE(waited, 15 * quick.second);

    // With seconds long enough that a loaded machine's delays cannot pass for the wait.
    const TrayLockTiming slow{.second = 4s, .retry_wait = 5ms};
    const auto again = std::chrono::steady_clock::now();
    EXPECT_TRUE(std::holds_alternative<tray_lock::OtherTray>(take_tray_lock(dir, false, slow)));
    EXPECT_LT(std::chrono::steady_clock::now() - again, 15 * slow.second) << "only a restarted tray waits";
}

TEST_F(TrayLockTest, Failures) {
    const auto none = take_tray_lock(std::nullopt, false, quick);
    ASSERT_TRUE(std::holds_alternative<tray_lock::Failed>(none));
    EXPECT_EQ(std::get<tray_lock::Failed>(none).text, "no home directory");

    write_file(temp / "file", "");
    const auto blocked = take_tray_lock(temp / "file" / "sub", false, quick);
    ASSERT_TRUE(std::holds_alternative<tray_lock::Failed>(blocked));
    EXPECT_EQ(std::get<tray_lock::Failed>(blocked).text,
              "cannot make " + (temp / "file" / "sub").string() + ": Not a directory (os error 20)");

    std::filesystem::create_directories(dir / "tray.lock" / "x");
    const auto folder = take_tray_lock(dir, false, quick);
    ASSERT_TRUE(std::holds_alternative<tray_lock::Failed>(folder));
    EXPECT_EQ(std::get<tray_lock::Failed>(folder).text,
              "cannot open " + (dir / "tray.lock").string() + ": Is a directory (os error 21)");
}

}  // namespace
}  // namespace murla::testing
