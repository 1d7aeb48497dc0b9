#include <cstdio>

#include "main/tray_main.h"
#include "platform/process_start.h"

int main() {
    const int code = murla::tray_main();
    // Threads that are never joined (the tray's own, or a request still closing its connection)
    // may be running: end at once, without running destructors under them.
    std::fflush(nullptr);
    murla::platform::end_process_now(code);
}
