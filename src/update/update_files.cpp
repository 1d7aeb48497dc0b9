/*
 * Reads and rewrites the two JSON files the tray shares with the updater, both in the user data
 * directory. parse_json_file turns a file's top-level object into a map from name to compact JSON
 * text, so a save of the policy carries every other member along unchanged. read_update_settings
 * parses the kept "policy" text again into a Policy. write_update_settings_blocking re-reads the
 * file under a mutex, replaces only "policy" and writes the whole map back atomically.
 * read_updater_state reads the updater's file into a Status and clears empty texts, so later code
 * tests presence only. Nothing is cached between calls.
 */
#include "update/update_files.h"

#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "json/json_document.h"
#include "json/json_writer.h"
#include "json/record_reader.h"
#include "daemon/record_schemas.h"
#include "platform/os_error.h"
#include "platform/read_file.h"
#include "registry/atomic_write.h"
#include "registry/user_data_dir.h"
#include "settings/kept_members.h"

namespace murla::update {
namespace {

namespace fs = std::filesystem;

// When registry::user_data_dir gives none, both path functions return none, and their callers fail
// with a "no directory" text.
std::optional<fs::path> in_user_data_dir(const char* name) {
    auto dir = registry::user_data_dir();
    if (!dir) return std::nullopt;
    return *dir / name;
}

// An empty text says nothing: it counts as absent, and an empty version turned down is no version.
void drop_empty_texts(Status& status) {
    // Pointers into the status let one loop reset each of the seven optional texts in place.
    for (std::optional<std::string>* text : {&status.latest, &status.answered, &status.unanswered, &status.available,
                                             &status.waits, &status.installed, &status.error}) {
        if (*text && (*text)->empty()) text->reset();
    }
    // Removes every empty entry of "rejected", however many there are, and keeps the others in
    // their order.
    std::erase(status.rejected, std::string());
}

// Held across each whole read, change and write of "update-settings.json": two saves at once
// would share the atomic writer's temporary file and could mix their bytes.
std::mutex update_settings_lock;

}  // namespace

std::optional<fs::path> update_settings_path() { return in_user_data_dir("update-settings.json"); }
std::optional<fs::path> update_state_path() { return in_user_data_dir("update-state.json"); }

Result<settings::KeptMembers> parse_json_file(const fs::path& path) {
    auto bytes = platform::read_file_if_present(path);
    if (!bytes) return fail(fmt::format("cannot read {}: {}", path.string(), bytes.error()));
    // A missing file is not an error: the inner optional is empty and the result is an empty map,
    // so the first save starts from nothing.
    if (!bytes->has_value()) return settings::KeptMembers{};
    const std::string& text = **bytes;
    // The hint to move the file away is there because a save never overwrites a file that does not
    // parse.
    const auto refuse = [&](const json::ReadError& error) {
        return fail(fmt::format("cannot read {}: {}; move it away to use the defaults", path.string(),
                                json::describe(error, text)));
    };
    json::ReadError error;
    const std::optional<json::Document> doc = json::Document::parse(text, error);
    if (!doc) return refuse(error);
    const json::Value root = doc->root();
    // Valid JSON that is not an object, such as [] or 3, is refused the same way as unreadable
    // text, worded by a RecordReader's type error.
    if (root.type() != json::Type::Object) {
        json::RecordReader reader(true);
        reader.wrong_type(root, "a map");
        return refuse(reader.take_error());
    }
    settings::KeptMembers members;
    // insert_or_assign makes a repeated name keep its later value; each value is kept as compact
    // JSON text, not as a parsed tree.
    for (const json::Value member : root.children())
        members.insert_or_assign(std::string(member.key()), settings::compact_json(member));
    return members;
}

Result<Policy> read_update_settings() {
    const auto path = update_settings_path();
    if (!path) return fail("no directory for the update settings");
    auto members = parse_json_file(*path);
    if (!members) return std::move(members).take_error();
    const auto found = members->find("policy");
    // No "policy" member gives auto, the same as a missing file.
    if (found == members->end()) return Policy::Auto;
    // The kept value is compact JSON written by the tray itself, so it always reads back.
    json::ReadError error;
    const std::optional<json::Document> doc = json::Document::parse(found->second, error);
    if (!doc) return fail(fmt::format("the update policy: {}", error.message));
    json::RecordReader reader(false);
    Policy policy = Policy::Auto;
    // A value that is not a policy fails here, even though the rest of the file read well.
    if (!reader.read_enum(doc->root(), policy))
        return fail(fmt::format("the update policy: {}", reader.take_error().message));
    return policy;
}

Result<std::optional<Status>> read_updater_state() {
    const auto path = update_state_path();
    if (!path) return fail("no directory for the updater's state");
    auto bytes = platform::read_file_if_present(*path);
    if (!bytes) return fail(fmt::format("cannot read {}: {}", path->string(), bytes.error()));
    // A missing file gives an empty optional, not an error, so the card shows no updater state and
    // no problem.
    if (!bytes->has_value()) return std::optional<Status>();
    const std::string& text = **bytes;
    json::ReadError error;
    std::optional<Status> status = json::read_text<Status>(text, error);
    if (!status) return fail(fmt::format("cannot read {}: {}", path->string(), json::describe(error, text)));
    // This runs only after a successful parse, so for every reader a "" in the file looks the same
    // as an absent member.
    drop_empty_texts(*status);
    return status;
}

std::string update_settings_to_json(const settings::KeptMembers& members) {
    std::string out;
    json::Writer writer(out, json::Writer::Style::Pretty);
    writer.begin_object();
    settings::write_kept_members(writer, members);
    writer.end_object();
    return out;
}

Result<void> write_update_settings_blocking(Policy policy) {
    const auto path = update_settings_path();
    if (!path) return fail("no directory for the update settings");
    // The lock is held from the read onward, so a later save reads the file an earlier one wrote.
    std::lock_guard held(update_settings_lock);
    auto members = parse_json_file(*path);
    // A file that does not parse is left as it is and its error returned; it is never replaced by
    // a file holding only the policy.
    if (!members) return std::move(members).take_error();
    // The value is stored as JSON text, the policy name in double quotes, in the same form
    // parse_json_file keeps for every member.
    members->insert_or_assign("policy", fmt::format("\"{}\"", policy_to_json(policy)));
    const fs::path folder = path->parent_path();
    std::error_code made;
    // An existing folder gives no error here, so only a real failure stops the save.
    fs::create_directories(folder, made);
    if (made) return fail(fmt::format("cannot make {}: {}", folder.string(), platform::os_error_text(made.value())));
    auto written = registry::write_file_atomically(*path, update_settings_to_json(*members));
    if (!written) return fail(fmt::format("cannot write {}: {}", path->string(), written.error()));
    return {};
}

}  // namespace murla::update
