// The files the tray reads ("roots.json", "tray.json", "update-state.json") may hold anything:
// each reader must give its record or a message, never crash, hang or read out of bounds. A
// "roots.json" that reads must also write back in the tray's own form, and that form must read as
// the same registry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "daemon/record_schemas.h"
#include "registry/roots_file.h"
#include "settings/settings.h"

namespace {

void registry_round_trip(std::string_view text) {
    const auto read = murla::registry::parse_registry(text);
    if (!read) return;
    const auto written = murla::registry::serialize_registry(read.value());
    if (!written) {
        // Only a path without a text form cannot be written.
        if (written.error() != "path contains invalid UTF-8 characters") std::abort();
        return;
    }
    const auto again = murla::registry::parse_registry(written.value());
    if (!again || !(again.value() == read.value())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    registry_round_trip(text);
    (void)murla::settings::parse_settings(text);
    murla::json::ReadError error;
    (void)murla::json::read_text<murla::update::Status>(text, error);
    return 0;
}
