#pragma once
// "roots.json", the registry of the roots synchronised on this device. The daemons maintain it;
// the tray reads it, and rewrites it only to take a root off (forget_root.h).
//
// Reading follows the record rules: members by name in any order, unknown members skipped, every
// member required, "added" a signed 64-bit integer, each record also in its array form; one bad
// entry fails the whole file. Writing gives the pretty form with a two-space indent, the known
// members only, in the order path, root_id, server, added, and no line break after the last brace.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_writer.h"
#include "platform/result.h"
#include "registry/root_entry.h"

namespace murla::registry {

struct Registry {
    std::vector<RootEntry> roots;

    bool operator==(const Registry&) const = default;
};

// The registry in the file's bytes, or the JSON reader's message with the line and column where
// reading stopped.
Result<Registry> parse_registry(std::string_view bytes);

// The entries of the file at `path` in file order, or one of three texts for people:
// "no roots on this device yet: {path} is not there", "cannot read {path}: {system error}",
// "cannot read {path}: {JSON reader's message}". Takes no lock.
Result<std::vector<RootEntry>> read_registry_file(const std::filesystem::path& path);

// The same reading for a reader that comes back every few seconds: the file is read whole each
// time, and parsed only when its bytes differ from the last read of the same path (the entries
// are what the bytes say, so the answer is the same).
class RegistryFileReader {
public:
    Result<std::vector<RootEntry>> read(const std::filesystem::path& path);

private:
    std::optional<std::filesystem::path> path_;
    std::string bytes_;
    Result<std::vector<RootEntry>> parsed_ = std::vector<RootEntry>{};
};

// One entry as an object of its four members.
void serialize_root_entry(json::Writer& writer, const RootEntry& entry);

// The whole file as the tray writes it, or "path contains invalid UTF-8 characters" when a path
// has no text form.
Result<std::string> serialize_registry(const Registry& registry);

}  // namespace murla::registry
