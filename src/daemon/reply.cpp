#include "daemon/reply.h"

#include <array>

#include "json/debug_text.h"
#include "daemon/record_schemas.h"

namespace murla::json {

using namespace murla::daemon;

template <>
struct Schema<reply::Conflicts> {
    static constexpr std::string_view name = "Conflicts";
    static constexpr auto fields = std::tuple{required("open", &reply::Conflicts::open)};
};
template <>
struct Schema<reply::Deleted> {
    static constexpr std::string_view name = "Deleted";
    static constexpr auto fields =
        std::tuple{required("head", &reply::Deleted::head), required("items", &reply::Deleted::items)};
};
template <>
struct Schema<reply::Undeleted> {
    static constexpr std::string_view name = "Undeleted";
    static constexpr auto fields =
        std::tuple{required("seqs", &reply::Undeleted::seqs), required("items", &reply::Undeleted::items),
                   required("already", &reply::Undeleted::already).cut_beyond(path_chars)};
};
template <>
struct Schema<reply::SignInLink> {
    static constexpr std::string_view name = "SignInLink";
    static constexpr auto fields = std::tuple{required("url", &reply::SignInLink::url).refused_beyond(path_chars)};
};
template <>
struct Schema<reply::BadgesChanged> {
    static constexpr std::string_view name = "BadgesChanged";
    static constexpr auto fields =
        std::tuple{defaulted("all", &reply::BadgesChanged::all),
                   defaulted("paths", &reply::BadgesChanged::paths)
                       .dropped_beyond(path_chars)
                       .counting_dropped_in(&reply::BadgesChanged::paths_left_out)};
};
template <>
struct Schema<reply::Error> {
    static constexpr std::string_view name = "Error";
    static constexpr auto fields = std::tuple{required("text", &reply::Error::text).cut_beyond(text_chars)};
};

static_assert(bounds_every_text<reply::Conflicts>() && bounds_every_text<reply::Deleted>() &&
                  bounds_every_text<reply::Undeleted>() && bounds_every_text<reply::SignInLink>() &&
                  bounds_every_text<reply::BadgesChanged>() && bounds_every_text<reply::Error>(),
              "every text a daemon sends has a limit");

}  // namespace murla::json

namespace murla::daemon {
namespace {

// The "reply" names, in the order of the variants.
constexpr std::array<json::EnumName<std::size_t>, std::variant_size_v<Reply>> reply_names = {{
    {"status", "Status", 0},
    {"done", "Done", 1},
    {"conflicts", "Conflicts", 2},
    {"deleted", "Deleted", 3},
    {"undeleted", "Undeleted", 4},
    {"sign_in_link", "SignInLink", 5},
    {"badges", "Badges", 6},
    {"badges_changed", "BadgesChanged", 7},
    {"error", "Error", 8},
}};

// Reads the tag of the reply: which variant it is. Failures here name a position.
bool read_tag(json::RecordReader& envelope, json::Value tag, std::size_t& variant) {
    if (tag.type() != json::Type::String) return envelope.wrong_type(tag, "variant identifier");
    for (const auto& entry : reply_names) {
        if (entry.json == tag.text()) {
            variant = entry.value;
            return true;
        }
    }
    return envelope.fail(tag, json::RecordReader::unknown_variant(tag.text(), reply_names));
}

// The body: the members beside "reply" in the object form, or the elements after the tag in the
// array form. Failures here name no position.
template <class Body>
bool read_body(json::RecordReader& reader, json::Value value, Body& body) {
    if (value.type() == json::Type::Object) return reader.read_members(value, body);
    return reader.read_elements(value, body, 1);
}

template <std::size_t I>
Result<Reply> read_variant(json::Value value) {
    using Variant = std::variant_alternative_t<I, Reply>;
    json::RecordReader reader(false);
    Variant out{};
    bool ok = true;
    if constexpr (std::is_same_v<Variant, reply::Done>) {
        if (value.type() == json::Type::Array && value.size() > 1)
            ok = reader.fail(value, fmt::format("invalid length {}, expected variant Done with no members", value.size() - 1));
    } else if constexpr (std::is_same_v<Variant, reply::Status>) {
        ok = read_body(reader, value, out.status);
    } else if constexpr (std::is_same_v<Variant, reply::Badges>) {
        ok = read_body(reader, value, out.badges);
    } else {
        ok = read_body(reader, value, out);
    }
    if (!ok) return fail(reader.take_error().message);
    return Reply(std::in_place_index<I>, std::move(out));
}

template <std::size_t... I>
Result<Reply> read_variant_at(std::size_t variant, json::Value value, std::index_sequence<I...>) {
    using Reader = Result<Reply> (*)(json::Value);
    static constexpr std::array<Reader, sizeof...(I)> readers = {&read_variant<I>...};
    return readers[variant](value);
}

}  // namespace

Result<Reply> parse_reply_line(std::string_view line) {
    json::ReadError error;
    const std::optional<json::Document> doc = json::Document::parse(line, error);
    if (!doc) return fail(json::describe(error, line));

    const json::Value root = doc->root();
    json::RecordReader envelope(true);
    std::size_t variant = 0;
    bool tagged = false;
    if (root.type() == json::Type::Object) {
        for (json::Value member : root.children()) {
            if (member.key() != "reply") continue;
            if (tagged) {
                envelope.fail(member, "duplicate field `reply`");
                break;
            }
            if (!read_tag(envelope, member, variant)) break;
            tagged = true;
        }
    } else if (root.type() == json::Type::Array) {
        if (root.size() > 0) tagged = read_tag(envelope, *root.begin(), variant);
    } else {
        envelope.wrong_type(root, "a reply object");
    }
    if (!tagged && !envelope.error()) envelope.fail(root, "missing field `reply`");
    if (envelope.error()) return fail(json::describe(*envelope.error(), line));

    return read_variant_at(variant, root, std::make_index_sequence<std::variant_size_v<Reply>>());
}

std::string debug_text(const Reply& reply) {
    std::string out;
    std::visit(
        [&](const auto& variant) {
            using Variant = std::decay_t<decltype(variant)>;
            if constexpr (std::is_same_v<Variant, reply::Status>) {
                out += "Status(";
                append_debug(out, variant.status);
                out += ')';
            } else if constexpr (std::is_same_v<Variant, reply::Badges>) {
                out += "Badges(";
                append_debug(out, variant.badges);
                out += ')';
            } else if constexpr (std::is_same_v<Variant, reply::Done>) {
                out += "Done";
            } else {
                append_debug(out, variant);
            }
        },
        reply);
    return out;
}

}  // namespace murla::daemon
