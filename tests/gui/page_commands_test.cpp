#include "gui/page_commands.h"

#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace murla::gui {
namespace {

// Every name of the table leads back to its own command, and every command to its own name.
TEST(PageCommands, EveryNameMapsBackToItsCommand) {
    std::set<Command> commands;
    for (const PageCommand& row : page_commands) {
        EXPECT_EQ(match_command(row.name), row.command) << row.name;
        EXPECT_EQ(find_page_command(row.name), &row) << row.name;
        EXPECT_EQ(page_command(row.command).name, row.name) << row.name;
        commands.insert(row.command);
    }
    EXPECT_EQ(commands.size(), 16u);
}

// Only these three never read what the call carries.
TEST(PageCommands, OnlySnapshotCloseWindowAndUpdateNowTakeNoArguments) {
    std::set<std::string_view> without;
    for (const PageCommand& row : page_commands) {
        if (!row.takes_arguments) without.insert(row.name);
    }
    EXPECT_EQ(without, (std::set<std::string_view>{"snapshot", "close_window", "update_now"}));
}

// Names are matched by their bytes and length: a NUL inside a name is a byte like any other.
TEST(PageCommands, ANameMatchesOnlyByAllItsBytes) {
    using namespace std::string_view_literals;
    const std::string_view others[] = {
        "snapshot\0x"sv, "snapshot\0"sv, "\0snapshot"sv, "snap\0shot"sv, ""sv, "Snapshot"sv, " snapshot"sv,
        "snapshot "sv, "close-window"sv, "undelet"sv, "undeletes"sv,
    };
    for (const std::string_view name : others) {
        EXPECT_EQ(match_command(name), std::nullopt) << std::string(name);
        EXPECT_EQ(find_page_command(name), nullptr) << std::string(name);
    }
    static_assert(match_command("set_clock") == Command::SetClock);
}

}  // namespace
}  // namespace murla::gui
