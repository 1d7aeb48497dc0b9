// invoke_tool as a program: the hub machinery started on the user data directory, one call from
// the command line, or one call per line read.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "main/child_process.h"
#include "support/temp_folder.h"
#include "support/test_daemon.h"

namespace murla {
namespace {

namespace step = test::step;

// Splits the child's output at each newline. A last line with no newline still counts, and no
// empty entry follows the last newline, so each answer print_line wrote gives exactly one entry.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class InvokeTool : public ::testing::Test {
protected:
    // Writes a registry with one root served by the test daemon, and settings whose "12h" clock
    // the snapshot must echo. The snapshot can then show both files were loaded before the first
    // call.
    InvokeTool() {
        testing::write_file(data_ / "roots.json", R"({"roots":[{"path":")" + (data_ / "root").string() +
                                                      R"(","root_id":")" + daemon_.root_id() +
                                                      R"(","server":"https://s.example","added":1}]})");
        testing::write_file(data_ / "tray.json", R"({"clock":"12h"})");
    }

    // This is the child's whole environment. MURLA_USER_DIR points the tool at the temporary
    // folder, and the fixed locale and time zone keep its answers' text stable.
    std::vector<std::string> env() const {
        return {"LC_ALL=C", "TZ=UTC", "MURLA_USER_DIR=" + data_.path().string(),
                "XDG_CONFIG_HOME=" + (data_ / "config").string(), "HOME=" + data_.path().string()};
    }

    testing::TempFolder data_;
    // Answered by what is asked, not by the order the connections come in: the subscription gets
    // the status and stays open, every other request "done".
    test::TestDaemon daemon_{test::unique_root_id("tool"),
                             {{step::Answer{{{"subscribe", test::status_line()}}}, step::Silence{}}}};
};

TEST_F(InvokeTool, OneCallSeesTheRegistryAndTheSettingsLoaded) {
    testing::ChildProcess child({.program = MURLA_INVOKE_TOOL, .args = {"snapshot", "{}"}, .env = env(), .stdout_to = std::nullopt});
    const testing::ChildProcess::Ended ended = child.wait();
    EXPECT_EQ(ended.exit_code, 0);
    const std::vector<std::string> lines = lines_of(ended.out);
    ASSERT_EQ(lines.size(), 1u) << ended.out;
    // rfind at position 0 returns 0 only when the line starts with that prefix.
    EXPECT_EQ(lines[0].rfind("ok {\"now\":", 0), 0u);
    EXPECT_NE(lines[0].find(R"("clock":"12h")"), std::string::npos);
    EXPECT_NE(lines[0].find(R"("roots":[{"root_id":")" + daemon_.root_id() + "\""), std::string::npos) << lines[0];
}

TEST_F(InvokeTool, ServesOneLinePerCallUntilTheInputEnds) {
    // Each line is the name up to the first blank, then the JSON. The last line has no blank, so
    // its args are the empty string, yet its snapshot still shows the clock set by the third call.
    testing::write_file(data_ / "calls",
                        "act {\"rootId\":\"" + daemon_.root_id() + "\",\"what\":\"pause\"}\n"
                        "Snapshot {}\n"
                        "set_clock {\"clock\":\"24h\"}\n"
                        "deleted {\"rootId\":\"x\",\"days\":-1}\n"
                        "snapshot\n");
    // exec replaces the shell with the tool, with $0 the tool and $1 the calls file as its
    // standard input. End of file therefore ends the tool's loop.
    testing::ChildProcess child({.program = "/bin/sh",
                                 .args = {"-c", "exec \"$0\" < \"$1\"", MURLA_INVOKE_TOOL, (data_ / "calls").string()},
                                 .env = env(), .stdout_to = std::nullopt});
    const testing::ChildProcess::Ended ended = child.wait();
    EXPECT_EQ(ended.exit_code, 0);
    const std::vector<std::string> lines = lines_of(ended.out);
    ASSERT_EQ(lines.size(), 5u) << ended.out;
    EXPECT_EQ(lines[0], "ok null");
    EXPECT_EQ(lines[1], "err Command Snapshot not found");
    EXPECT_EQ(lines[2], "ok null");
    EXPECT_EQ(lines[3], "err invalid args `days` for command `deleted`: invalid value: integer `-1`, expected u32");
    EXPECT_NE(lines[4].find(R"("clock":"24h")"), std::string::npos);
    // The subscription took the first connection; the act the second.
    bool asked = false;
    // Connections may arrive in any order, so every connection's text is searched for the pause
    // request.
    for (std::size_t i = 0; i < daemon_.connections(); ++i) asked |= daemon_.received(i) == "{\"op\":\"pause\"}\n";
    EXPECT_TRUE(asked);
}

}  // namespace
}  // namespace murla
