#include "files/process_hub.h"

#include <cstdio>
#include <cstdlib>

#include "hub/hub_cell.h"

namespace murla::files {

hub::Hub& process_hub() {
    const auto hub = HUB.get();
    if (!hub) {
        std::fputs("the hub starts before the window\n", stderr);
        std::abort();
    }
    // The cell keeps the hub for the process's life, so the reference stays good.
    return *hub;
}

}  // namespace murla::files
