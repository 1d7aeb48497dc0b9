// Running the tray: the single-instance lock, the start log, the settings and the missing shell.

#include <fcntl.h>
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
    "murla-tray: cannot start the tray: the desktop shell is not built into this program\n";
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

TEST_F(RunTray, StartsUpToTheMissingDesktopShell) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--open", "conflicts"}}) {
        std::filesystem::remove_all(data);
        const auto ended = run(args);
        EXPECT_EQ(ended.exit_code, 1);
        EXPECT_EQ(ended.out, "");
        EXPECT_EQ(placeholders(ended.err), started);
        EXPECT_EQ(placeholders(log_messages(read_file(data / "tray.log"))),
                  "murla-tray {version} starting\n"
                  "cannot start the tray: the desktop shell is not built into this program\n");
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
              "murla-tray: cannot start the tray: the desktop shell is not built into this program\n");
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
              "murla-tray: cannot start the tray: the desktop shell is not built into this program\n");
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

    const auto again = std::chrono::steady_clock::now();
    EXPECT_TRUE(std::holds_alternative<tray_lock::OtherTray>(take_tray_lock(dir, false, quick)));
    EXPECT_LT(std::chrono::steady_clock::now() - again, 15 * quick.second) << "only a restarted tray waits";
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
