#pragma once
// Everything the window's page draws, in one record made afresh for each "snapshot" call: the
// overall light, every root, the tab and notice requests, the registry, the settings, the login
// item, the file manager's name and the update card; and its JSON text.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hub/hub.h"
#include "settings/settings.h"
#include "status/light.h"
#include "status/root_views.h"
#include "update/update_view.h"

namespace murla::gui {

// Members in the order the JSON writes them.
struct PageState {
    std::int64_t now = 0;
    status::Light light = status::Light::NotRunning;
    std::string light_word;
    std::optional<std::string> registry;
    std::optional<std::string> registry_error;
    std::pair<std::uint64_t, std::string> tab;
    std::pair<std::uint64_t, std::string> notice;
    settings::Clock clock = settings::Clock::H24;
    std::optional<std::string> settings_error;
    std::optional<std::string> settings_path;
    bool login = false;
    std::string file_manager;
    update::UpdateView update;
    std::vector<status::RootView> roots;

    bool operator==(const PageState&) const = default;
};

// Builds the state from one copy of the hub taken at once, the settings store, the login item and
// the updater's files. Takes one lock at a time (the hub's, the update request's, the settings'),
// never one inside another. Never fails. The notice comes without its text when a page before the
// one built last was handed it (gui/page_notice.h).
PageState snapshot(hub::Hub& hub);

// The update card's object.
void serialize_update_view(std::string& out, const update::UpdateView& view);

// The compact JSON object of the state.
std::string serialize_page_state(const PageState& state);

}  // namespace murla::gui
