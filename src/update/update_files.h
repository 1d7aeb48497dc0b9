#pragma once
// The two files shared with the updater, in the user data directory: "update-settings.json" (the
// policy, which the tray reads and rewrites, keeping members it does not know) and
// "update-state.json" (the updater's account of itself, which the tray only reads). Every call
// reads the disk anew.

#include <filesystem>
#include <optional>

#include "daemon/update_status.h"
#include "platform/result.h"
#include "settings/settings.h"

namespace murla::update {

// "update-settings.json" / "update-state.json" in the user data directory, or none without one.
std::optional<std::filesystem::path> update_settings_path();
std::optional<std::filesystem::path> update_state_path();

// The file's top-level object as a map from name to value (a repeated name keeps its later value);
// an empty map when the file does not exist. Errors: "cannot read {}: {}" when the file does not
// read, "cannot read {}: {}; move it away to use the defaults" when it is not a JSON object.
Result<settings::KeptMembers> parse_json_file(const std::filesystem::path& path);

// The policy of "update-settings.json": auto when the file or its "policy" member is absent;
// "the update policy: {}" when the member is not a policy.
Result<Policy> read_update_settings();

// The updater's state; none when "update-state.json" does not exist; "cannot read {}: {}". An
// empty text counts as absent, in the menu, the probe and the window alike, and an empty entry of
// "rejected" is left out.
Result<std::optional<Status>> read_updater_state();

// Sets "policy" in "update-settings.json", keeping every other member; the body of the page's
// "set_update_policy". A file that is not a JSON object is left alone and its error returned.
// One save at a time in this process.
Result<void> write_update_settings_blocking(Policy policy);

// The file's bytes: pretty, every member in ascending byte order of the names, no final line feed.
std::string update_settings_to_json(const settings::KeptMembers& members);

}  // namespace murla::update
