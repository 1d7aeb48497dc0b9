#include "main/command_line.h"

#include <algorithm>
#include <array>

namespace murla {

const std::string_view usage_text =
    "usage: murla-tray [--open TAB | --probe [--conflicts] | --login on|off | --version]\n"
    "  (none)       the tray icon, its menu and window\n"
    "  --open TAB   the same, with its window open at status, recent, problems, conflicts,\n"
    "               deleted or settings\n"
    "  --probe      print, with no window, what the tray would show for each root; exit 2 if the\n"
    "               registry of roots cannot be read. With --conflicts, the open conflicts too, as\n"
    "               each daemon lists them\n"
    "  --login on   start the tray at login (off: no longer)";

namespace {

constexpr std::array<std::string_view, 6> tab_names = {"status", "recent", "deleted", "problems", "settings", "conflicts"};

Command of(Command::Kind kind) {
    Command command;
    command.kind = kind;
    return command;
}

}  // namespace

Command parse_command_line(const std::vector<std::string_view>& args) {
    if (args.empty()) return of(Command::Kind::Run);
    if (args.size() == 1) {
        const std::string_view word = args[0];
        if (word == "-h" || word == "--help") return of(Command::Kind::Help);
        if (word == "--probe") return of(Command::Kind::Probe);
        if (word == "--version") return of(Command::Kind::Version);
        return of(Command::Kind::Usage);
    }
    if (args.size() == 2) {
        const std::string_view first = args[0];
        const std::string_view second = args[1];
        if (first == "--open" && std::find(tab_names.begin(), tab_names.end(), second) != tab_names.end()) {
            Command command = of(Command::Kind::Run);
            command.tab = second;
            return command;
        }
        if (first == "--probe" && second == "--conflicts") {
            Command command = of(Command::Kind::Probe);
            command.conflicts = true;
            return command;
        }
        if (first == "--login" && (second == "on" || second == "off")) {
            Command command = of(Command::Kind::Login);
            command.login_on = second == "on";
            command.login_word = second;
            return command;
        }
    }
    return of(Command::Kind::Usage);
}

}  // namespace murla
