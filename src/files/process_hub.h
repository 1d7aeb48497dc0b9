#pragma once
// The process-wide hub as the file actions take it: start-up makes it before any window or menu
// exists, so its absence is a fault of the program, which stops.

#include "hub/hub.h"

namespace murla::files {

// The hub; stops the program with "the hub starts before the window" when there is none.
hub::Hub& process_hub();

}  // namespace murla::files
