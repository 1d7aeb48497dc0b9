#pragma once
// The tray model the hub loop makes of `roots` connected roots with 100 recent changes and 100
// open conflicts each: every root in the menu, and the lists cut at 100 lines with the rest counted.

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "status/light.h"
#include "tray/tray_model.h"

namespace murla::bench {

inline tray::TrayModel busy_tray_model(int roots) {
    using status::Light;
    constexpr int per_root = 100;
    const Light lights[] = {Light::Synced, Light::Syncing, Light::Waiting, Light::Paused, Light::Error};
    tray::TrayModel model;
    model.daemon_connected = true;
    for (int r = 0; r < roots; ++r) {
        const std::string name = fmt::format("Root {}", r);
        model.roots.push_back({fmt::format("root-{}", r), name, name + ": synced at 14:07", true, r % 7 == 0,
                               lights[r % 5]});
    }
    for (int i = 0; i < per_root; ++i) {
        model.recent.push_back({fmt::format("14:{:02} \u2191 projects/area {}/meeting notes/week {} of the planning round.md changed",
                                            i % 60, i % 17, i),
                                "/home/ana/Root 0", fmt::format("/home/ana/Root 0/projects/week {}.md", i)});
        model.conflicts.push_back({fmt::format("13:{:02} draft {} (conflict from laptop).txt from laptop", i % 60, i),
                                   fmt::format("root-{}", i % roots), static_cast<std::uint64_t>(i)});
    }
    model.conflicts_more = static_cast<std::uint64_t>(roots * per_root - per_root);
    model.deleted_notes = {"Asking its daemon, which reads the server's history\u2026"};
    return model;
}

}  // namespace murla::bench
