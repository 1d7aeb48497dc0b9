#pragma once
// Everything the notification-area icon, its tooltip and its menu show, in one plain value built
// from a copy of the hub. The hub loop builds one on every pass and hands it to the main thread
// only when it differs from the last one handed over; the menu only places its finished texts.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "daemon/records.h"
#include "hub/hub.h"
#include "settings/settings.h"
#include "status/light.h"
#include "status/root_views.h"

namespace murla::tray {

// The longest of the menu's problem, conflict, deleted and recent lists.
inline constexpr std::size_t tray_list_limit = 100;

// One open conflict in the menu; its item id is "conflict:{root_id}:{seq}".
struct ConflictLine {
    std::string label;
    std::string root_id;
    std::uint64_t seq = 0;

    bool operator==(const ConflictLine&) const = default;
};

// One recent change in the menu, with where it is on this device.
struct RecentLine {
    std::string label;
    std::filesystem::path root_path;  // the root's folder
    std::filesystem::path path;       // the changed item

    bool operator==(const RecentLine&) const = default;
};

struct TrayModel {
    status::Light light = status::Light::NotRunning;  // the most severe light of all roots
    bool dark_theme = false;                          // menu symbols light on dark
    bool daemon_connected = false;                    // at least one root is connected
    std::string tooltip;
    std::optional<std::string> registry_problem;  // why "roots.json" cannot be read
    std::vector<status::TrayRootEntry> roots;     // in registry order
    std::vector<std::string> problems;            // at most 100, in root order
    std::uint64_t problems_more = 0;              // problem lines left out
    std::vector<std::string> problem_notes;       // left empty here
    std::vector<ConflictLine> conflicts;          // at most 100, newest first
    std::uint64_t conflicts_more = 0;
    std::vector<std::string> conflict_notes;  // one per root whose conflicts cannot be listed now
    std::vector<std::string> deleted;         // at most 100, newest first
    std::uint64_t deleted_more = 0;
    std::vector<std::string> deleted_notes;
    std::optional<std::string> update_available;  // the version the updater found
    std::vector<RecentLine> recent;               // at most 100, newest first

    bool operator==(const TrayModel&) const = default;
};

// What the model reads besides the hub: the clock of shown times, the desktop's theme and the
// version the updater found available.
struct TrayModelSources {
    settings::Clock clock = settings::Clock::H24;
    bool dark_theme = false;
    std::optional<std::string> update_available;
};

// Reads the three anew: the settings store's clock, the desktop's dark preference, and the
// "available" of "update-state.json" (none when the file is missing or does not read).
TrayModelSources read_tray_model_sources();

// The model of a hub snapshot at `now` (Unix seconds, the same for every root). Besides the
// sources it reads only the root-id files of roots that are not connected. Never fails.
TrayModel build_tray_model(const hub::HubSnapshot& snapshot, daemon::Time now, const TrayModelSources& sources);
TrayModel build_tray_model(const hub::HubSnapshot& snapshot, daemon::Time now);

}  // namespace murla::tray
