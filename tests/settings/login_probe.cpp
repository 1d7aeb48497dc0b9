// A stand-in for the tray in the login item tests.
// Started by its autostart entry (MURLA_LOGIN_PROBE_MARK names a file), it writes to that file
// the path of its program file and then each of its arguments, one a line.
// Started otherwise, it takes its program's path first, as the tray's start-up does, then, given
// "--remove-own-file", removes its own program file, and switches the login item on as
// "--login on" does: exit code 0, or 1 with the message on standard error.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/program_file.h"
#include "settings/login_item.h"

int main(int argc, char** argv) {
    if (const char* mark = std::getenv("MURLA_LOGIN_PROBE_MARK")) {
        const std::string temporary = std::string(mark) + ".tmp";
        {
            std::ofstream out(temporary);
            out << std::filesystem::read_symlink("/proc/self/exe").string() << "\n";
            for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
        }
        std::filesystem::rename(temporary, mark);
        return 0;
    }
    const auto started = murla::platform::current_exe_path();
    if (!started) return 2;
    if (argc > 1 && std::string(argv[1]) == "--remove-own-file" && ::unlink(started->c_str()) != 0) return 3;
    const murla::Result<void> on = murla::settings::set_login_item(true);
    if (!on) {
        std::fprintf(stderr, "%s\n", on.error().c_str());
        return 1;
    }
    return 0;
}
