#pragma once
// The status light and the status line of a root: how severe its state is, and one short phrase
// in lower case that says what it is doing. Pure functions of a copy of the root's record.

#include <string>
#include <string_view>
#include <vector>

#include "daemon/records.h"
#include "hub/hub.h"
#include "settings/settings.h"

namespace murla::status {

// In rising severity; the numeric order is what the overall light compares.
enum class Light { Synced = 0, Syncing = 1, Waiting = 2, Paused = 3, Error = 4, NotRunning = 5 };

// The page's name of a light: "synced", "syncing", "waiting", "paused", "error", "not_running".
std::string_view light_name(Light light);
// The word for people: "synced", "syncing", "waiting", "paused", "needs attention", "not running".
std::string_view light_word(Light light);

Light root_light_index(const hub::RootState& root);

// The most severe light of all roots; "not running" when there is none.
Light overall_light(const std::vector<hub::RootState>& roots);

// "synced at 14:07", "syncing: uploading, 3 of 40 chunks, for 12 s", "not reached: {}", ...
// `now` measures the sync round and tells today's times, written on `clock`, from other days'.
std::string root_status_line(const hub::RootState& root, daemon::Time now, settings::Clock clock);
// The same on the clock of the settings store.
std::string root_status_line(const hub::RootState& root, daemon::Time now);

}  // namespace murla::status
