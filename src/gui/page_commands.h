#pragma once
// The page's sixteen commands by name: one table from which the dispatcher matches a call's name,
// names a command in its failure texts, and knows whether the call's arguments are read at all.
// Names are matched exactly, byte for byte with their length (case counts, nothing is trimmed, a
// NUL is a byte like any other).
//
//     const std::optional<Command> command = match_command("set_clock");   // Command::SetClock

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace murla::gui {

enum class Command {
    Snapshot,
    CloseWindow,
    SetUpdatePolicy,
    SetClock,
    SetLogin,
    UpdateNow,
    Act,
    OpenFolder,
    OpenServer,
    Forget,
    ShowChange,
    CopyChangePath,
    RefreshConflicts,
    Conflict,
    Deleted,
    Undelete,
};

struct PageCommand {
    std::string_view name;  // as the page writes it
    Command command;
    bool takes_arguments;   // false: whatever the call carries is dropped unread
    // For a command that acts on a person's files, a root, a daemon or a setting: the tab where its
    // outcome is seen. Such an outcome is never dropped: when its page is gone by the time it comes,
    // it becomes the hub's notice. Empty for the commands that only read, and for the window's own.
    std::string_view seen_at;
};

inline constexpr std::array<PageCommand, 16> page_commands{{
    {"snapshot", Command::Snapshot, false, ""},
    {"close_window", Command::CloseWindow, false, ""},
    {"set_update_policy", Command::SetUpdatePolicy, true, "settings"},
    {"set_clock", Command::SetClock, true, "settings"},
    {"set_login", Command::SetLogin, true, "settings"},
    {"update_now", Command::UpdateNow, false, "settings"},
    {"act", Command::Act, true, "status"},
    {"open_folder", Command::OpenFolder, true, "status"},
    {"open_server", Command::OpenServer, true, "status"},
    {"forget", Command::Forget, true, "status"},
    {"show_change", Command::ShowChange, true, "recent"},
    {"copy_change_path", Command::CopyChangePath, true, "recent"},
    {"refresh_conflicts", Command::RefreshConflicts, true, ""},
    {"conflict", Command::Conflict, true, "conflicts"},
    {"deleted", Command::Deleted, true, ""},
    {"undelete", Command::Undelete, true, "deleted"},
}};

// The table's row of a command.
constexpr const PageCommand& page_command(Command command) {
    for (const PageCommand& row : page_commands) {
        if (row.command == command) return row;
    }
    return page_commands.front();  // not reached: every command has its row (checked below)
}

// The row of that name, by a scan of the table; null for a name that is no command.
constexpr const PageCommand* find_page_command(std::string_view name) {
    for (const PageCommand& row : page_commands) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

// The command of that name. A scan of its own, without a pointer: g++ 12 with UBSan cannot
// evaluate a test of the row's address in a constant expression.
constexpr std::optional<Command> match_command(std::string_view name) {
    for (const PageCommand& row : page_commands) {
        if (row.name == name) return row.command;
    }
    return std::nullopt;
}

namespace detail {
// Each command has exactly one row, and no two rows share a name.
constexpr bool rows_are_one_to_one() {
    if (static_cast<std::size_t>(Command::Undelete) + 1 != page_commands.size()) return false;
    for (const PageCommand& a : page_commands) {
        std::size_t same_command = 0;
        std::size_t same_name = 0;
        for (const PageCommand& b : page_commands) {
            same_command += a.command == b.command ? 1 : 0;
            same_name += a.name == b.name ? 1 : 0;
        }
        if (same_command != 1 || same_name != 1) return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::rows_are_one_to_one(), "one row for each command, each with a name of its own");

}  // namespace murla::gui
