#include "log/log.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "support/temp_folder.h"

namespace murla::log {
namespace {

namespace fs = std::filesystem;

using murla::testing::read_file;
using murla::testing::write_file;

class LogTest : public ::testing::Test {
protected:
    void TearDown() override { set_time_zone("UTC"); }
    static void set_time_zone(const char* zone) {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Logs quietly (standard error captured and dropped) at 2026-03-05 14:07:09 UTC.
    void log(std::string_view message, const std::optional<fs::path>& dir) {
        ::testing::internal::CaptureStderr();
        log_line_in(dir, message, 1772719629);
        (void)::testing::internal::GetCapturedStderr();
    }
    fs::path log_file() const { return dir_ / "tray.log"; }
    fs::path old_file() const { return dir_ / "tray.log.old"; }

    murla::testing::TempFolder folder_;
    const fs::path dir_ = folder_.path();
};

TEST_F(LogTest, TimeStampIsLocalTimeOfTheInstant) {
    struct Case {
        const char* zone;
        std::time_t time;
        const char* stamp;
    };
    const Case cases[] = {
        {"UTC", 0, "1970-01-01 00:00:00"},
        {"UTC", 1772719629, "2026-03-05 14:07:09"},
        {"UTC", 1798761599, "2026-12-31 23:59:59"},
        // A zone one hour ahead of UTC in winter and two in summer (daylight saving included).
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1772719629, "2026-03-05 15:07:09"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1782907200, "2026-07-01 14:00:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1798761599, "2027-01-01 00:59:59"},
        {"EST5", 0, "1969-12-31 19:00:00"},
    };
    for (const Case& c : cases) {
        set_time_zone(c.zone);
        EXPECT_EQ(local_time_stamp(c.time), c.stamp) << c.zone << " " << c.time;
    }
}

TEST_F(LogTest, EachMessageIsOneStampedLineInTheFileAndOnStandardError) {
    struct Case {
        std::string message;
        std::string file_line;
        std::string error_line;
    };
    const Case cases[] = {
        {"murla-tray 0.1.29 starting", "2026-03-05 14:07:09 murla-tray 0.1.29 starting\n",
         "murla-tray: murla-tray 0.1.29 starting\n"},
        {"", "2026-03-05 14:07:09 \n", "murla-tray: \n"},
        {"first\nsecond", "2026-03-05 14:07:09 first\nsecond\n", "murla-tray: first\nsecond\n"},
        {"caf\xc3\xa9 {} %s", "2026-03-05 14:07:09 caf\xc3\xa9 {} %s\n", "murla-tray: caf\xc3\xa9 {} %s\n"},
    };
    for (const Case& c : cases) {
        fs::remove(log_file());
        ::testing::internal::CaptureStderr();
        log_line_in(dir_, c.message, 1772719629);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.error_line);
        EXPECT_EQ(read_file(log_file()), c.file_line);
    }
}

TEST_F(LogTest, LinesAreAppendedToAnExistingLog) {
    write_file(log_file(), "earlier line\n");
    log("one", dir_);
    log("two", dir_);
    EXPECT_EQ(read_file(log_file()), "earlier line\n2026-03-05 14:07:09 one\n2026-03-05 14:07:09 two\n");
    EXPECT_FALSE(fs::exists(old_file()));
}

TEST_F(LogTest, ALogPastTheLimitIsMovedAsideBeforeTheNextLine) {
    struct Case {
        std::uintmax_t size;
        bool moved;
    };
    const Case cases[] = {{0, false}, {1'048'575, false}, {1'048'576, false}, {1'048'577, true}, {2'000'000, true}};
    for (const Case& c : cases) {
        fs::remove(log_file());
        write_file(old_file(), "the old log\n");
        const std::string big(c.size, 'x');
        write_file(log_file(), big);
        log("next", dir_);
        const std::string line = "2026-03-05 14:07:09 next\n";
        if (c.moved) {
            EXPECT_EQ(read_file(log_file()), line) << c.size;
            EXPECT_EQ(read_file(old_file()), big) << c.size;
        } else {
            EXPECT_EQ(read_file(log_file()), big + line) << c.size;
            EXPECT_EQ(read_file(old_file()), "the old log\n") << c.size;
        }
    }
}

TEST_F(LogTest, AMoveThatFailsStillAppendsTheLine) {
    // A folder in the place of "tray.log.old" cannot be replaced by the rename.
    fs::create_directory(old_file());
    write_file(old_file() / "inside", "x");
    const std::string big(1'048'577, 'x');
    write_file(log_file(), big);
    log("still logged", dir_);
    EXPECT_EQ(read_file(log_file()), big + "2026-03-05 14:07:09 still logged\n");
}

TEST_F(LogTest, AMissingDataDirectoryIsMadeWithItsParents) {
    const fs::path nested = dir_ / "a" / "b" / "Murla";
    log("hello", nested);
    EXPECT_EQ(read_file(nested / "tray.log"), "2026-03-05 14:07:09 hello\n");
}

TEST_F(LogTest, WithoutADataDirectoryOnlyStandardErrorGetsTheLine) {
    ::testing::internal::CaptureStderr();
    log_line_in(std::nullopt, "nowhere to keep it", 1772719629);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "murla-tray: nowhere to keep it\n");
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(LogTest, ALogThatCannotBeOpenedLosesTheLineQuietly) {
    fs::create_directory(log_file());
    ::testing::internal::CaptureStderr();
    log_line_in(dir_, "lost from the file", 1772719629);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "murla-tray: lost from the file\n");
    EXPECT_TRUE(fs::is_directory(log_file()));
}

TEST_F(LogTest, AClosedStandardErrorStillLeavesTheLineInTheFile) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(2);
        log_line_in(dir_, "no terminal", 1772719629);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(log_file()), "2026-03-05 14:07:09 no terminal\n");
}

TEST_F(LogTest, LogLineWritesIntoTheUserDataDirectory) {
    const char* saved = std::getenv("MURLA_USER_DIR");
    const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("MURLA_USER_DIR", dir_.c_str(), 1);
    ::testing::internal::CaptureStderr();
    const std::time_t start = std::time(nullptr);
    log_line("through the environment");
    const std::time_t end = std::time(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "murla-tray: through the environment\n");
    if (before)
        ::setenv("MURLA_USER_DIR", before->c_str(), 1);
    else
        ::unsetenv("MURLA_USER_DIR");
    const std::string text = read_file(log_file());
    EXPECT_TRUE(text == local_time_stamp(start) + " through the environment\n" ||
                text == local_time_stamp(end) + " through the environment\n")
        << text;
}

}  // namespace
}  // namespace murla::log
