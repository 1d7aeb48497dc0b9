#pragma once
// The command line knows exact shapes only: the whole list of arguments is compared, byte for
// byte, against the accepted ones.

#include <string>
#include <string_view>
#include <vector>

namespace murla {

// The usage text: eight lines joined by line feeds, without a final one.
extern const std::string_view usage_text;

struct Command {
    enum class Kind { Run, Probe, Login, Version, Help, Usage };
    Kind kind = Kind::Usage;
    std::string tab;          // Run: the tab to open the window at, empty for none
    bool conflicts = false;   // Probe: with each root's open conflicts
    bool login_on = false;    // Login
    std::string login_word;   // Login: "on" or "off", as given
};

// The command of the arguments after the program's own path; Usage for every other shape.
Command parse_command_line(const std::vector<std::string_view>& args);

}  // namespace murla
