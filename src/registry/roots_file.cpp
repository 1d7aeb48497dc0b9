/*
 * Reads and writes "roots.json" through the JSON record reader and the schemas in roots_schema.h.
 * Reading gets the bytes, then parses them, and turns each failure into a message naming the path.
 * RegistryFileReader keeps the last path, bytes and result, and parses again only when the path or
 * bytes change. Writing checks that every path is UTF-8, then builds a pretty object with one
 * "roots" array.
 */
#include "registry/roots_file.h"

#include <fmt/format.h>

#include "json/utf8.h"
#include "platform/read_file.h"
#include "registry/roots_schema.h"
#include "registry/text.h"

namespace murla::registry {

Result<Registry> parse_registry(std::string_view bytes) {
    json::ReadError error;
    std::optional<Registry> registry = json::read_text<Registry>(bytes, error);
    // describe places the reader's error at a line and column within these bytes.
    if (!registry) return fail(json::describe(error, bytes));
    return std::move(*registry);
}

namespace {

// The file's bytes, or why there are none.
Result<std::string> registry_bytes(const std::filesystem::path& path) {
    auto bytes = platform::read_file_if_present(path);
    if (!bytes) return fail(fmt::format("cannot read {}: {}", path_text(path), bytes.error()));
    if (!bytes->has_value())
        return fail(fmt::format("no roots on this device yet: {} is not there", path_text(path)));
    return std::move(**bytes);
}

Result<std::vector<RootEntry>> entries_in(const std::filesystem::path& path, std::string_view bytes) {
    auto registry = parse_registry(bytes);
    if (!registry) return fail(fmt::format("cannot read {}: {}", path_text(path), registry.error()));
    return std::move(registry->roots);
}

}  // namespace

Result<std::vector<RootEntry>> read_registry_file(const std::filesystem::path& path) {
    Result<std::string> bytes = registry_bytes(path);
    if (!bytes) return std::move(bytes).take_error();
    return entries_in(path, *bytes);
}

Result<std::vector<RootEntry>> RegistryFileReader::read(const std::filesystem::path& path) {
    Result<std::string> bytes = registry_bytes(path);
    if (!bytes) return std::move(bytes).take_error();
    // A failed parse is kept as well, so an unchanged broken file returns the same error without
    // being parsed again.
    if (path_ != path || bytes_ != *bytes) {
        parsed_ = entries_in(path, *bytes);
        path_ = path;
        bytes_ = std::move(*bytes);
    }
    return parsed_;
}

void serialize_root_entry(json::Writer& writer, const RootEntry& entry) {
    writer.begin_object();
    writer.key("path").string(entry.path);
    writer.key("root_id").string(entry.root_id);
    writer.key("server").string(entry.server);
    writer.key("added").signed_number(entry.added);
    writer.end_object();
}

Result<std::string> serialize_registry(const Registry& registry) {
    for (const RootEntry& entry : registry.roots)
        if (!utf8::is_valid(entry.path)) return fail("path contains invalid UTF-8 characters");
    std::string out;
    json::Writer writer(out, json::Writer::Style::Pretty);
    writer.begin_object().key("roots").begin_array();
    for (const RootEntry& entry : registry.roots) serialize_root_entry(writer, entry);
    writer.end_array().end_object();
    return out;
}

}  // namespace murla::registry
