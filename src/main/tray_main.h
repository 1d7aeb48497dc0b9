#pragma once
// The program's entry: takes the program file's stamp, reads the command line, and runs the tray,
// prints the "--probe" report, switches the login item, or prints the version or the usage. It
// never opens a window itself and never logs; its result is the process's exit code.

namespace murla {

// Reads the process's own arguments; returns the exit code.
int tray_main();

}  // namespace murla
