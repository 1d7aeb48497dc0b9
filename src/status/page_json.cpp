#include "status/page_json.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include "json/json_writer.h"
#include "json/utf8.h"

namespace murla::status {

namespace {

void append_number(std::string& out, auto value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

}  // namespace

namespace {

// Whether every byte is printable ASCII other than '"' and '\\', eight bytes at a time: a
// snapshot writes tens of thousands of texts, nearly all of them plain.
bool is_plain_ascii(std::string_view text) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    // A byte of v is zero: (v - ones) & ~v & highs has its high bit set (exact for the first such
    // byte, and v is never zero where no byte is).
    const auto has_zero_byte = [](std::uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
    const auto has_byte_below_0x20 = [](std::uint64_t v) { return ((v - ones * 0x20) & ~v & highs) != 0; };
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t v;
        std::memcpy(&v, text.data() + i, 8);
        if ((v & highs) != 0 || has_byte_below_0x20(v) || has_zero_byte(v ^ (ones * '"')) ||
            has_zero_byte(v ^ (ones * '\\'))) {
            return false;
        }
    }
    for (; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') return false;
    }
    return true;
}

}  // namespace

void serialize_string(std::string& out, std::string_view text) {
    // Most texts are plain printable ASCII, written as they are; anything else goes the long way.
    if (is_plain_ascii(text)) {
        out += '"';
        out += text;
        out += '"';
    } else if (utf8::is_valid(text)) {
        json::append_escaped(out, text);
    } else {
        json::append_escaped(out, utf8::make_valid(text));
    }
}

void serialize_light(std::string& out, Light light) {
    out += '"';
    out += light_name(light);
    out += '"';
}

void serialize_change_kind(std::string& out, daemon::ChangeKind change) {
    switch (change) {
        case daemon::ChangeKind::Added: out += "\"added\""; return;
        case daemon::ChangeKind::Changed: out += "\"changed\""; return;
        case daemon::ChangeKind::Metadata: out += "\"metadata\""; return;
        case daemon::ChangeKind::Moved: out += "\"moved\""; return;
        case daemon::ChangeKind::Removed: out += "\"removed\""; return;
        case daemon::ChangeKind::Conflict: out += "\"conflict\""; return;
    }
}

void serialize_direction(std::string& out, daemon::Direction direction) {
    out += direction == daemon::Direction::Up ? "\"up\"" : "\"down\"";
}

void serialize_item_kind(std::string& out, daemon::ItemKind kind) {
    switch (kind) {
        case daemon::ItemKind::File: out += "\"file\""; return;
        case daemon::ItemKind::Dir: out += "\"dir\""; return;
        case daemon::ItemKind::Symlink: out += "\"symlink\""; return;
    }
}

void serialize_clock(std::string& out, settings::Clock clock) {
    out += '"';
    out += settings::clock_text(clock);
    out += '"';
}

void serialize_policy(std::string& out, std::optional<update::Policy> policy) {
    if (!policy) {
        out += "null";
        return;
    }
    out += '"';
    out += update::policy_to_json(*policy);
    out += '"';
}

void member_name(std::string& out, bool first, std::string_view name) {
    if (!first) out += ',';
    out += '"';
    out += name;  // member names are plain ASCII words
    out += "\":";
}

void member_string(std::string& out, bool first, std::string_view name, std::string_view text) {
    member_name(out, first, name);
    serialize_string(out, text);
}

void member_optional_string(std::string& out, bool first, std::string_view name,
                            const std::optional<std::string>& text) {
    member_name(out, first, name);
    if (text) {
        serialize_string(out, *text);
    } else {
        out += "null";
    }
}

void member_signed(std::string& out, bool first, std::string_view name, std::int64_t value) {
    member_name(out, first, name);
    append_number(out, value);
}

void member_unsigned(std::string& out, bool first, std::string_view name, std::uint64_t value) {
    member_name(out, first, name);
    append_number(out, value);
}

void member_bool(std::string& out, bool first, std::string_view name, bool value) {
    member_name(out, first, name);
    out += value ? "true" : "false";
}

void member_pair(std::string& out, bool first, std::string_view name, std::uint64_t seq, std::string_view text) {
    member_name(out, first, name);
    out += '[';
    append_number(out, seq);
    out += ',';
    serialize_string(out, text);
    out += ']';
}

void member_strings(std::string& out, bool first, std::string_view name, const std::vector<std::string>& texts) {
    member_records(out, first, name, texts, [](std::string& o, const std::string& text) { serialize_string(o, text); });
}

void serialize_problem(std::string& out, const ProblemView& problem) {
    out += '{';
    member_string(out, true, "what", problem.what);
    member_string(out, false, "todo", problem.todo);
    out += '}';
}

namespace {

void serialize_optional_string(std::string& out, const std::optional<std::string_view>& text) {
    if (text) {
        serialize_string(out, *text);
    } else {
        out += "null";
    }
}

void serialize_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

}  // namespace

// The two records a snapshot writes by the thousand spell their member names out with the
// punctuation around them, so that a member takes two appends to the text rather than five.
void serialize_activity_view(std::string& out, const ActivityView& activity) {
    out += R"({"time":)";
    append_number(out, activity.time);
    out += R"(,"direction":)";
    serialize_direction(out, activity.direction);
    out += R"(,"change":)";
    serialize_change_kind(out, activity.change);
    out += R"(,"path":)";
    serialize_string(out, activity.path);
    out += R"(,"to":)";
    serialize_optional_string(out, activity.to);
    out += R"(,"when":)";
    serialize_string(out, activity.when);
    out += R"(,"shown":)";
    if (activity.shown) {
        serialize_string(out, *activity.shown);
    } else {
        out += "null";
    }
    out += '}';
}

void serialize_conflict_view(std::string& out, const ConflictView& conflict) {
    out += R"({"seq":)";
    append_number(out, conflict.seq);
    out += R"(,"time":)";
    append_number(out, conflict.time);
    out += R"(,"when":)";
    serialize_string(out, conflict.when);
    out += R"(,"device_name":)";
    serialize_string(out, conflict.device_name);
    out += R"(,"copy_display":)";
    serialize_string(out, conflict.copy_display);
    out += R"(,"original_display":)";
    serialize_optional_string(out, conflict.original_display);
    out += R"(,"copy_here":)";
    serialize_bool(out, conflict.copy_here);
    out += R"(,"original_here":)";
    serialize_bool(out, conflict.original_here);
    out += R"(,"can_swap":)";
    serialize_bool(out, conflict.can_swap);
    out += '}';
}

void serialize_conflicts_view(std::string& out, const std::optional<ConflictsView>& conflicts) {
    if (!conflicts) {
        out += "null";
        return;
    }
    // The fetch time is stored unsigned; the page reads it as a signed number of seconds.
    const std::uint64_t top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    out += '{';
    member_signed(out, true, "at", static_cast<std::int64_t>(conflicts->at > top ? top : conflicts->at));
    member_string(out, false, "at_when", conflicts->at_when);
    member_optional_string(out, false, "error", conflicts->error);
    member_records(out, false, "open", conflicts->open, serialize_conflict_view);
    member_unsigned(out, false, "more", conflicts->more);
    out += '}';
}

void serialize_root_view(std::string& out, const RootView& root) {
    out += '{';
    member_string(out, true, "root_id", root.root_id);
    member_string(out, false, "name", root.name);
    member_string(out, false, "path", root.path);
    member_string(out, false, "server", root.server);
    member_name(out, false, "light");
    serialize_light(out, root.light);
    member_string(out, false, "light_word", root.light_word);
    member_string(out, false, "headline", root.headline);
    member_bool(out, false, "up", root.up);
    member_bool(out, false, "gone", root.gone);
    member_bool(out, false, "paused_by_you", root.paused_by_you);
    member_string(out, false, "version", root.version);
    member_records(out, false, "problems", root.problems, serialize_problem);
    member_records(out, false, "recent", root.recent, serialize_activity_view);
    member_name(out, false, "conflicts");
    serialize_conflicts_view(out, root.conflicts);
    member_unsigned(out, false, "recent_more", root.recent_more);
    out += '}';
}

void serialize_deleted_view(std::string& out, const DeletedItemView& item) {
    out += '{';
    member_string(out, true, "id", item.id);
    member_unsigned(out, false, "seq", item.seq);
    member_signed(out, false, "time", item.time);
    member_string(out, false, "device_name", item.device_name);
    member_string(out, false, "path", item.path);
    member_name(out, false, "kind");
    serialize_item_kind(out, item.kind);
    member_unsigned(out, false, "bytes", item.bytes);
    member_unsigned(out, false, "files", item.files);
    member_bool(out, false, "folder_gone", item.folder_gone);
    member_string(out, false, "when", item.when);
    member_string(out, false, "size", item.size);
    out += '}';
}

std::string serialize_deleted_list(const DeletedListView& list) {
    std::string out;
    out.reserve(128);
    out += '{';
    member_signed(out, true, "at", list.at);
    member_string(out, false, "at_when", list.at_when);
    member_unsigned(out, false, "head", list.head);
    member_records(out, false, "items", list.items, serialize_deleted_view);
    member_unsigned(out, false, "listed", list.listed);
    member_unsigned(out, false, "more", list.more);
    member_unsigned(out, false, "list", list.list);
    member_strings(out, false, "picked", list.picked);
    out += '}';
    return out;
}

}  // namespace murla::status
