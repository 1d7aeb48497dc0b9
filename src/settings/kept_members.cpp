#include "settings/kept_members.h"

#include <optional>

namespace murla::settings {

std::string compact_json(json::Value value) {
    std::string out;
    json::Writer(out).value(value);
    return out;
}

void write_kept_members(json::Writer& writer, const KeptMembers& members) {
    for (const auto& [name, text] : members) {
        json::ReadError error;
        const std::optional<json::Document> doc = json::Document::parse(text, error);
        writer.key(name);
        // The text was written by compact_json and reads back; null keeps the object whole if not.
        if (doc)
            writer.value(doc->root());
        else
            writer.null();
    }
}

}  // namespace murla::settings
