#pragma once
// The JSON the window's page reads: compact, members in a fixed order, every member always there
// (an absent value is null, an empty list []), texts made valid UTF-8 before they are escaped.
// One writer per record appends its object to the text being built; the member writers put the
// comma before every member but the first of their object.
//
//     std::string out;
//     out.reserve(128);
//     serialize_root_view(out, view);

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "daemon/records.h"
#include "daemon/update_status.h"
#include "settings/settings.h"
#include "status/explain.h"
#include "status/light.h"
#include "status/root_views.h"

namespace murla::status {

// One deleted item of a daemon's answer, with its time and size in words.
struct DeletedItemView {
    std::string id;
    std::uint64_t seq = 0;
    daemon::Time time = 0;
    std::string device_name;
    std::string path;
    daemon::ItemKind kind = daemon::ItemKind::File;
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    bool folder_gone = false;
    std::string when;  // local time of `time`
    std::string size;  // "1.5 KiB", "3 files, 4.0 MiB", "a symlink"

    bool operator==(const DeletedItemView&) const = default;
};

// The answer to the page's "deleted": when it was made and the first items of the daemon's list
// that match the search, as many as the page shows.
struct DeletedListView {
    daemon::Time at = 0;
    std::string at_when;
    std::uint64_t head = 0;
    std::vector<DeletedItemView> items;
    std::uint64_t listed = 0;  // items the daemon listed
    std::uint64_t more = 0;    // items that match after those carried
    std::uint64_t list = 0;    // the number of the kept answer the rows come from
    std::vector<std::string> picked;  // of the ticked items the page named, those the list holds

    bool operator==(const DeletedListView&) const = default;
};

// --- Values -------------------------------------------------------------------------------------

// A JSON string of the text, ill-formed UTF-8 first replaced by U+FFFD.
void serialize_string(std::string& out, std::string_view text);
void serialize_light(std::string& out, Light light);
void serialize_change_kind(std::string& out, daemon::ChangeKind change);
void serialize_direction(std::string& out, daemon::Direction direction);
void serialize_item_kind(std::string& out, daemon::ItemKind kind);
void serialize_clock(std::string& out, settings::Clock clock);
void serialize_policy(std::string& out, std::optional<update::Policy> policy);

// --- Members of the object being written ----------------------------------------------------------

// Starts one member: a comma unless it is the first, then the name and a colon.
void member_name(std::string& out, bool first, std::string_view name);

void member_string(std::string& out, bool first, std::string_view name, std::string_view text);
void member_optional_string(std::string& out, bool first, std::string_view name,
                            const std::optional<std::string>& text);
void member_signed(std::string& out, bool first, std::string_view name, std::int64_t value);
void member_unsigned(std::string& out, bool first, std::string_view name, std::uint64_t value);
void member_bool(std::string& out, bool first, std::string_view name, bool value);
// [seq,"text"]
void member_pair(std::string& out, bool first, std::string_view name, std::uint64_t seq, std::string_view text);
void member_strings(std::string& out, bool first, std::string_view name, const std::vector<std::string>& texts);

// A list of records, each written by `write(out, element)`.
template <class T, class Write>
void member_records(std::string& out, bool first, std::string_view name, const std::vector<T>& list, Write write) {
    member_name(out, first, name);
    out += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        write(out, list[i]);
    }
    out += ']';
}

// --- Records ------------------------------------------------------------------------------------

void serialize_problem(std::string& out, const ProblemView& problem);
void serialize_activity_view(std::string& out, const ActivityView& activity);
void serialize_conflict_view(std::string& out, const ConflictView& conflict);
void serialize_conflicts_view(std::string& out, const std::optional<ConflictsView>& conflicts);
void serialize_root_view(std::string& out, const RootView& root);
void serialize_deleted_view(std::string& out, const DeletedItemView& item);

// The whole answer to "deleted".
std::string serialize_deleted_list(const DeletedListView& list);

}  // namespace murla::status
