#include <cstdio>

#include "main/tray_main.h"
#include "platform/process_start.h"

int main() {
    // Before anything opens a file: a closed standard error would make the next file opened
    // (the lock file) the place where log lines go.
    murla::platform::open_missing_standard_streams();
    const int code = murla::tray_main();
    // Threads that are never joined (the tray's own, or a request still closing its connection)
    // may be running: end at once, without running destructors under them.
    std::fflush(nullptr);
    murla::platform::end_process_now(code);
}
