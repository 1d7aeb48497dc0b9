// The command line: its exact shapes, in the parser and end to end through the built program.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "main/command_line.h"
#include "main/program_fixture.h"

namespace murla::testing {
namespace {

std::vector<std::string_view> views(const std::vector<std::string>& words) {
    return std::vector<std::string_view>(words.begin(), words.end());
}

TEST(UsageText, IsEightLinesOf534Bytes) {
    EXPECT_EQ(usage_text.size(), 534u);
    EXPECT_EQ(std::count(usage_text.begin(), usage_text.end(), '\n'), 7);
    EXPECT_FALSE(usage_text.ends_with('\n'));
}

struct Accepted {
    std::vector<std::string> args;
    Command::Kind kind;
    std::string tab;
    bool conflicts = false;
    bool login_on = false;
};

TEST(ParseCommandLine, AcceptedShapes) {
    const std::vector<Accepted> cases = {
        {{}, Command::Kind::Run, ""},
        {{"--open", "status"}, Command::Kind::Run, "status"},
        {{"--open", "recent"}, Command::Kind::Run, "recent"},
        {{"--open", "problems"}, Command::Kind::Run, "problems"},
        {{"--open", "conflicts"}, Command::Kind::Run, "conflicts"},
        {{"--open", "deleted"}, Command::Kind::Run, "deleted"},
        {{"--open", "settings"}, Command::Kind::Run, "settings"},
        {{"--probe"}, Command::Kind::Probe, "", false},
        {{"--probe", "--conflicts"}, Command::Kind::Probe, "", true},
        {{"--login", "on"}, Command::Kind::Login, "", false, true},
        {{"--login", "off"}, Command::Kind::Login, "", false, false},
        {{"--version"}, Command::Kind::Version, ""},
        {{"-h"}, Command::Kind::Help, ""},
        {{"--help"}, Command::Kind::Help, ""},
    };
    for (const Accepted& c : cases) {
        const Command command = parse_command_line(views(c.args));
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(command.kind, c.kind);
        EXPECT_EQ(command.tab, c.tab);
        EXPECT_EQ(command.conflicts, c.conflicts);
        EXPECT_EQ(command.login_on, c.login_on);
    }
}

// Every shape the program turns away, with the usage on standard error and 64.
const std::vector<std::vector<std::string>> rejected_shapes = {
    {""},
    {"--open"},
    {"--open", "Status"},
    {"--open", "STATUS"},
    {"--open", "window"},
    {"--open", ""},
    {"--open", "status", "recent"},
    {"--open=status"},
    {"--conflicts"},
    {"--conflicts", "--probe"},
    {"--probe", "--conflicts", "--conflicts"},
    {"--probe", "conflicts"},
    {"--PROBE"},
    {"--login"},
    {"--login", "ON"},
    {"--login", "yes"},
    {"--login", ""},
    {"--login=on"},
    {"--login", "on", "off"},
    {"--version", "--probe"},
    {"--version", ""},
    {"-h", "-h"},
    {"--help", "--probe"},
    {"-help"},
    {"-", "help"},
    {"--probe "},
    {"status"},
};

TEST(ParseCommandLine, RejectedShapes) {
    for (const auto& args : rejected_shapes) {
        EXPECT_EQ(parse_command_line(views(args)).kind, Command::Kind::Usage) << ::testing::PrintToString(args);
    }
}

class Program : public ProgramTest {};

TEST_F(Program, RejectedShapesPrintTheUsageOnStandardErrorAndStartNothing) {
    const std::string usage = std::string(usage_text) + "\n";
    // All at once: they share nothing but the folders that none of them may touch.
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (const auto& args : rejected_shapes) children.push_back(std::make_unique<ChildProcess>(options(args)));
    for (std::size_t i = 0; i < rejected_shapes.size(); ++i) {
        SCOPED_TRACE(::testing::PrintToString(rejected_shapes[i]));
        const auto ended = children[i]->wait();
        EXPECT_EQ(ended.exit_code, 64);
        EXPECT_EQ(ended.out, "");
        EXPECT_EQ(ended.err, usage);
    }
    EXPECT_EQ(data_files(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(temp / "config"));
}

TEST_F(Program, HelpPrintsTheUsageOnStandardOutput) {
    for (const char* word : {"-h", "--help"}) {
        const auto ended = run({word});
        EXPECT_EQ(ended.exit_code, 0);
        EXPECT_EQ(ended.out, std::string(usage_text) + "\n");
        EXPECT_EQ(ended.err, "");
    }
}

TEST_F(Program, Version) {
    const auto ended = run({"--version"});
    EXPECT_EQ(ended.exit_code, 0);
    EXPECT_EQ(placeholders(ended.out), "murla-tray {version}\n");
    EXPECT_EQ(ended.err, "");
    EXPECT_EQ(data_files(), std::nullopt);
}

TEST_F(Program, VersionNeedsNoHomeAndNoDisplay) {
    env = {{"PATH", "/usr/bin:/bin"}};
    const auto ended = run({"--version"});
    EXPECT_EQ(ended.exit_code, 0);
    EXPECT_EQ(placeholders(ended.out), "murla-tray {version}\n");
}

TEST_F(Program, LoginOnThenOff) {
    const std::filesystem::path entry = temp / "config" / "autostart" / "murla-tray.desktop";

    const auto on = run({"--login", "on"});
    EXPECT_EQ(on.exit_code, 0);
    EXPECT_EQ(on.out, "start at login: on\n");
    EXPECT_EQ(on.err, "");
    ASSERT_TRUE(std::filesystem::exists(entry));
    const std::string program = std::filesystem::canonical(MURLA_TRAY_PROGRAM).string();
    EXPECT_NE(read_file(entry).find("\nExec=\"" + program + "\"\n"), std::string::npos) << read_file(entry);

    const auto off = run({"--login", "off"});
    EXPECT_EQ(off.exit_code, 0);
    EXPECT_EQ(off.out, "start at login: off\n");
    EXPECT_FALSE(std::filesystem::exists(entry));

    // Removing a login item that is not there is a success too.
    const auto again = run({"--login", "off"});
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.out, "start at login: off\n");
    EXPECT_EQ(data_files(), std::nullopt);
}

TEST_F(Program, LoginTakesAwayTheOlderItemOfTheTray) {
    const std::filesystem::path older = temp / "config" / "autostart" / "murla.desktop";
    write_file(older, "[Desktop Entry]\nType=Application\nName=Murla\nExec=/opt/Murla-Tray.EXE --quiet\n");
    const auto on = run({"--login", "on"});
    EXPECT_EQ(on.exit_code, 0);
    EXPECT_FALSE(std::filesystem::exists(older));
}

TEST_F(Program, ALoginItemThatCannotBeChanged) {
    write_file(temp / "blocked", "");
    env["XDG_CONFIG_HOME"] = (temp / "blocked" / "config").string();
    const auto ended = run({"--login", "on"});
    EXPECT_EQ(ended.exit_code, 1);
    EXPECT_EQ(ended.out, "");
    EXPECT_EQ(ended.err, "murla-tray: cannot change the autostart entry: Not a directory (os error 20)\n");

    // Such a place can hold no login item: switching it off succeeds.
    const auto off = run({"--login", "off"});
    EXPECT_EQ(off.exit_code, 0);
    EXPECT_EQ(off.out, "start at login: off\n");
    EXPECT_EQ(off.err, "");
}

TEST_F(Program, LoginOffWhenTheAutostartFolderIsAFile) {
    write_file(temp / "config" / "autostart", "not a folder");
    const auto off = run({"--login", "off"});
    EXPECT_EQ(off.exit_code, 0);
    EXPECT_EQ(off.out, "start at login: off\n");
    EXPECT_EQ(off.err, "");
    EXPECT_EQ(read_file(temp / "config" / "autostart"), "not a folder");
}

}  // namespace
}  // namespace murla::testing
