#pragma once
// What the file-action tests share: the process-wide hub (filled on first use, as start-up does),
// roots added to it under ids of their own, and conflict replies for the test daemon.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hub/hub.h"
#include "hub/hub_cell.h"
#include "support/tree_listing.h"

namespace murla::test {

inline hub::Hub& process_test_hub() {
    static const std::shared_ptr<hub::Hub> hub = [] {
        auto made = std::make_shared<hub::Hub>();
        HUB.fill(made);
        return made;
    }();
    return *hub;
}

inline void add_root(hub::Hub& hub, const std::string& root_id, const std::string& folder) {
    hub.write([&](hub::HubState& state) { state.roots.push_back(hub::new_root_state({folder, root_id, "", 0})); });
}

// One open conflict as the daemon lists it (paths without quotes or backslashes).
struct ListedConflict {
    std::uint64_t seq = 1;
    std::optional<std::string> copy;
    std::optional<std::string> original;
    std::string copy_display = "notes (conflict).txt";
    std::optional<std::string> original_display = std::nullopt;
    std::int64_t time = 1700000000;
    std::string device_name = "laptop";
};

inline std::string conflicts_line(const std::vector<ListedConflict>& conflicts) {
    std::string json = R"({"reply":"conflicts","open":[)";
    for (std::size_t i = 0; i < conflicts.size(); ++i) {
        const auto& c = conflicts[i];
        if (i > 0) json += ",";
        json += R"({"seq":)" + std::to_string(c.seq) + R"(,"time":)" + std::to_string(c.time) +
                R"(,"device_name":")" + c.device_name + "\"";
        if (c.copy) json += R"(,"copy":")" + *c.copy + "\"";
        if (c.original) json += R"(,"original":")" + *c.original + "\"";
        json += R"(,"copy_display":")" + c.copy_display + "\"";
        if (c.original_display) json += R"(,"original_display":")" + *c.original_display + "\"";
        json += "}";
    }
    return json + "]}\n";
}

}  // namespace murla::test
