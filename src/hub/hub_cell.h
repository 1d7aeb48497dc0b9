#pragma once
// `HUB`: the process-wide hub, filled once by start-up and read by everything that runs later
// (page commands, menu actions). Never destroyed: detached threads read it until the process ends.

#include <atomic>
#include <memory>
#include <mutex>

#include "hub/hub.h"

namespace murla {

class HubCell {
public:
    // Puts the hub in, the first time only; returns whether this call filled the cell.
    bool fill(std::shared_ptr<hub::Hub> hub);
    // The hub; null before start-up filled the cell.
    std::shared_ptr<hub::Hub> get() const;

private:
    std::once_flag once_;
    std::atomic<bool> filled_{false};
    std::shared_ptr<hub::Hub> hub_;
};

extern HubCell& HUB;

}  // namespace murla
