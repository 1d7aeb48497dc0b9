#pragma once
// Members of a JSON object kept as read, to be written back when the tray rewrites its files.

#include <string>

#include "json/json_document.h"
#include "json/json_writer.h"
#include "settings/settings.h"

namespace murla::settings {

// The value as compact JSON text (numbers exactly as they were written).
std::string compact_json(json::Value value);

// Writes each kept member, in the map's order, into the object open in `writer`.
void write_kept_members(json::Writer& writer, const KeptMembers& members);

}  // namespace murla::settings
