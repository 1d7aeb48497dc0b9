// The files the tray reads ("roots.json", "tray.json", "update-state.json") may hold anything:
// each reader must give its record or a message, never crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "daemon/record_schemas.h"
#include "registry/roots_file.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)murla::registry::parse_registry(text);
    (void)murla::settings::parse_settings(text);
    murla::json::ReadError error;
    (void)murla::json::read_text<murla::update::Status>(text, error);
    return 0;
}
