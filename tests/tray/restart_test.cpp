/*
 * Tests the tray's restart support through its public functions. program_replaced compares a
 * captured ExeStamp with the file's current FileTimes, ExeStampCell keeps only its first filled
 * value, capture_exe_stamp stores this program's stamp in EXE_STAMP, and restart_program and
 * restart_failed_notice turn failures into readable text. The last test spawns a copy of the probe
 * program, which replaces its own file and runs one hub loop pass. It then waits for the new
 * process's report and checks the arguments, the variable, the session and the inherited
 * descriptors.
 */
#include "tray/restart.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/program_file.h"
#include "support/temp_folder.h"
#include "support/wait_limit.h"

// Declared here because run copies the test's own environment into the child's.
extern char** environ;

namespace murla::tray {
namespace {

using namespace std::chrono_literals;
using murla::testing::read_file;
using murla::testing::TempFolder;
using murla::testing::write_file;
namespace fs = std::filesystem;

// Every stamp has the same path, volume 2049 and file index 131'075, so the cases below vary only
// the times and the size.
ExeStamp stamp_of(platform::Nanoseconds128 modified, std::uint64_t created, std::uint64_t size) {
    return ExeStamp{"/opt/murla/murla-tray", modified, created, size, 2049, 131'075};
}

// The defaults equal stamp_of's volume and file index, so giving only three values describes the
// same file, and the last two arguments change only its identity.
platform::FileTimes times_of(platform::Nanoseconds128 modified, std::uint64_t created, std::uint64_t size,
                             std::uint64_t volume = 2049, std::uint64_t file_index = 131'075) {
    return platform::FileTimes{modified, created, size, volume, file_index};
}

TEST(ProgramReplaced, AnyMemberOfTheStampThatDiffersCounts) {
    const ExeStamp stamp = stamp_of(1'700'000'000'123'456'789, 1'600'000'000'000'000'000, 4096);
    struct Case {
        std::optional<platform::FileTimes> now;
        bool replaced;
    };
    // 2 to the power 100 sets a bit above 64, so the "high bits" case fails if the modification
    // time is compared in a 64-bit type.
    const platform::Nanoseconds128 big = static_cast<platform::Nanoseconds128>(1) << 100;
    const std::vector<Case> cases = {
        {times_of(1'700'000'000'123'456'789, 1'600'000'000'000'000'000, 4096), false},
        {times_of(1'700'000'000'123'456'790, 1'600'000'000'000'000'000, 4096), true},  // last write
        {times_of(1'700'000'000'123'456'789, 1'600'000'000'000'000'001, 4096), true},  // creation
        {times_of(1'700'000'000'123'456'789, 1'600'000'000'000'000'000, 4097), true},  // size
        {times_of(1'700'000'000'123'456'789 + big, 1'600'000'000'000'000'000, 4096), true},  // high bits
        // Another file renamed over it within one tick of the clock: the same times and size.
        {times_of(1'700'000'000'123'456'789, 1'600'000'000'000'000'000, 4096, 2049, 131'076), true},
        {times_of(1'700'000'000'123'456'789, 1'600'000'000'000'000'000, 4096, 2050, 131'075), true},
        {std::nullopt, false},  // no file at the path (yet): not replaced
    };
    // The index is streamed so that a failure names its case.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(program_replaced(stamp, cases[i].now), cases[i].replaced) << i;

    // Two files with times before 1970 (both 0) and equal sizes compare equal.
    EXPECT_FALSE(program_replaced(stamp_of(0, 0, 10), times_of(0, 0, 10)));
}

TEST(ExeStampCellTest, IsFilledOnceAndKeepsItsFirstValue) {
    ExeStampCell cell;
    EXPECT_FALSE(cell.get());
    int calls = 0;
    EXPECT_TRUE(cell.fill([&] {
        ++calls;
        return std::optional<ExeStamp>(stamp_of(1, 2, 3));
    }));
    EXPECT_FALSE(cell.fill([&] {
        ++calls;
        return std::optional<ExeStamp>(stamp_of(4, 5, 6));
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cell.get(), stamp_of(1, 2, 3));

    // A factory that yields no stamp leaves the cell empty; fill's return value is not checked
    // here.
    ExeStampCell nothing;
    nothing.fill([] { return std::optional<ExeStamp>(); });
    EXPECT_FALSE(nothing.get());
}

TEST(CaptureExeStamp, TakesThisProgramsFileAndKeepsIt) {
    capture_exe_stamp();
    const std::optional<ExeStamp>& stamp = EXE_STAMP.get();
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->path, *platform::current_exe_path());
    const std::optional<platform::FileTimes> times = platform::file_times(stamp->path);
    ASSERT_TRUE(times);
    EXPECT_EQ(stamp->size, fs::file_size(stamp->path));
    EXPECT_FALSE(program_replaced(*stamp, times));
    capture_exe_stamp();
    // Same address: the second capture leaves the stored optional where the first put it.
    EXPECT_EQ(&EXE_STAMP.get(), &stamp);
}

// The 0644 file exists but cannot be executed and gives EACCES. The missing one gives ENOENT. Each
// message carries the path and the system's error text.
TEST(RestartProgram, FailuresAreMessagesForPeople) {
    EXPECT_EQ(restart_program(std::nullopt), "cannot tell where the tray is, to start it again");
    TempFolder folder;
    write_file(folder / "murla-tray", "not a program");
    ::chmod((folder / "murla-tray").c_str(), 0644);
    EXPECT_EQ(restart_program(ExeStamp{folder / "murla-tray", 0, 0, 0, 0, 0}),
              "cannot start " + (folder / "murla-tray").string() + " again: Permission denied (os error 13)");
    EXPECT_EQ(restart_program(ExeStamp{folder / "gone", 0, 0, 0, 0, 0}),
              "cannot start " + (folder / "gone").string() + " again: No such file or directory (os error 2)");
}

TEST(RestartFailedNotice, NamesTheError) {
    EXPECT_EQ(restart_failed_notice("cannot start /x again: boom"),
              "A new version of the tray is installed, and cannot start /x again: boom: quit and start it again");
}

// Runs `program` with `arguments` and the report variable set; its exit status.
int run(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& report) {
    std::vector<std::string> texts = {program.string()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_texts;
    // A restarted flag in the test's environment would make the child report at once instead of
    // restarting, so it is dropped.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view e(*entry);
        if (!e.starts_with("MURLA_TRAY_RESTARTED=")) env_texts.emplace_back(e);
    }
    env_texts.push_back("MURLA_RESTART_PROBE_REPORT=" + report.string());
    std::vector<char*> envp;
    for (std::string& text : env_texts) envp.push_back(text.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    // -1 stands for a spawn or wait failure, which no exit code of the probe uses.
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    // 128 plus the signal number for a killed child, so a crash never reads as a clean exit 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(RestartOnAReplacedProgram, StartsTheNewFileWithTheSameArgumentsAndTheVariableThenEnds) {
    TempFolder folder;
    const fs::path program = folder / "murla-tray";
    // The probe renames a new file over its own, so a copy in a temporary folder is run instead of
    // the built binary.
    fs::copy_file(MURLA_RESTART_PROBE, program);
    const fs::path report = folder / "report";

    // The empty argument and the one with a space check that arguments reach the new process
    // unsplit and none is lost.
    const std::vector<std::string> arguments = {"--open", "settings", "", "two words"};
    EXPECT_EQ(run(program, arguments, report), 0) << "the old process ends with exit code 0";

    // The old process ends as soon as the new one starts, so the report appears later. The loop
    // polls every 5 ms until ready_limit, and the report only exists once the probe's rename has
    // completed.
    const auto limit = std::chrono::steady_clock::now() + murla::testing::ready_limit;
    while (!fs::exists(report) && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(fs::exists(report)) << "the new process did not report";
    std::istringstream lines(read_file(report));
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);) got.push_back(line);
    // Four arguments plus restarted, pid, session_leader and fds lines.
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[0], "arg=[--open]");
    EXPECT_EQ(got[1], "arg=[settings]");
    EXPECT_EQ(got[2], "arg=[]");
    EXPECT_EQ(got[3], "arg=[two words]");
    EXPECT_EQ(got[4], "restarted=1");
    // The pid line is not checked, since its value cannot be known; the new process must lead a
    // session of its own.
    EXPECT_EQ(got[6], "session_leader=yes");
    // Standard handles and the descriptor of the listing itself: nothing else came along, not even
    // the probe's descriptor that was not close-on-exec.
    EXPECT_EQ(got[7], "fds=0 1 2 3 ") << "an inherited descriptor";
}

}  // namespace
}  // namespace murla::tray
