#pragma once
// `HUB`: the process-wide hub, filled once by start-up and read by everything that runs later
// (page commands, menu actions). Never destroyed: detached threads read it until the process ends.
// `HUB.fill(hub)` keeps the first hub only; `HUB.get()` is null before start-up filled it.

#include <memory>

#include "hub/hub.h"
#include "platform/set_once_cell.h"

namespace murla {

using HubCell = platform::SetOnceCell<std::shared_ptr<hub::Hub>>;

extern HubCell& HUB;

}  // namespace murla
