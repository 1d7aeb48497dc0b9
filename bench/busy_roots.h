#pragma once
// A connected root as the benchmarks fill the hub with: `recent` recent changes and `conflicts`
// open conflicts, half of which have both versions on disk in `folder` (made here), so the root
// views look them up for real. `r` numbers the root (its id is "root-{r}"); `now` is the clock.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "hub/hub.h"

namespace murla::bench {

inline hub::RootState busy_root(const std::filesystem::path& folder, int r, int recent, int conflicts,
                                std::int64_t now) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    daemon::DaemonStatus status;
    status.state = "idle";
    status.last_synced = now - 60;
    status.version = "0.9.3";
    for (int i = 0; i < recent; ++i) {
        status.recent.push_back({now - (r * recent + i) * 7,
                                 i % 3 ? daemon::Direction::Down : daemon::Direction::Up,
                                 i % 4 ? daemon::ChangeKind::Changed : daemon::ChangeKind::Moved,
                                 fmt::format("projects/area {}/meeting notes/week {} of the planning round.md", i % 17, i),
                                 i % 4 ? std::nullopt : std::optional<std::string>(fmt::format("archive/week {}.md", i))});
    }
    std::vector<daemon::OpenConflict> listed;
    for (int i = 0; i < conflicts; ++i) {
        const fs::path copy = folder / fmt::format("draft {} (conflict from laptop).txt", i);
        const fs::path original = folder / fmt::format("draft {}.txt", i);
        if (i % 2 == 0) {
            std::ofstream(copy) << "c";
            std::ofstream(original) << "o";
        }
        listed.push_back({static_cast<std::uint64_t>(i), now - (r * conflicts + i) * 11, "laptop", copy.string(),
                          original.string(), copy.filename().string(), original.filename().string()});
    }
    hub::RootState root = hub::new_root_state({folder.string(), fmt::format("root-{}", r), "https://sync.example", 0});
    root.connection = hub::connection::Connected{std::move(status)};
    root.conflicts = hub::FetchedList<daemon::OpenConflict>{static_cast<std::uint64_t>(now), std::move(listed)};
    return root;
}

}  // namespace murla::bench
