#include "hub/hub_cell.h"

namespace murla {

HubCell& HUB = *new HubCell();

bool HubCell::fill(std::shared_ptr<hub::Hub> hub) {
    bool filled_now = false;
    std::call_once(once_, [&] {
        hub_ = std::move(hub);
        filled_.store(true, std::memory_order_release);
        filled_now = true;
    });
    return filled_now;
}

std::shared_ptr<hub::Hub> HubCell::get() const {
    return filled_.load(std::memory_order_acquire) ? hub_ : nullptr;
}

}  // namespace murla
