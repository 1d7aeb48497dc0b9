#pragma once
// Reading a page call's arguments: one JSON object whose members the commands read by key, each
// with the reader of its JSON type. A refusal carries the reason in the words the page shows:
//
//     "invalid type: {what came}, expected {expected}"     a value of the wrong JSON type
//     "invalid value: {what came}, expected {expected}"    the right type, out of range
//     "unknown variant `{name}`, expected {names}"         a choice that names none of its names
//     "command {} missing required key {}"                 no such member, or no object at all
//
// What came is described as boolean `true`, integer `7`, floating point `30.5`, string "x", unit
// value (null), sequence or map. A number with a fraction or an exponent, or an integer beyond
// 64 bits, is a floating point value, written in the shortest form that reads back to the same
// double, in plain decimals, with ".0" added when it has no point ("floating point `1000.0`" for
// 1e3).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_document.h"
#include "platform/result.h"

namespace murla::gui {

// The arguments of one call, read once. A text that is not JSON reads as no object.
class CallArgs {
public:
    explicit CallArgs(std::string json);
    // A call that carried raw bytes instead of JSON.
    struct BytesPayload {};
    explicit CallArgs(BytesPayload) : bytes_(true) {}

    CallArgs(const CallArgs&) = delete;
    CallArgs& operator=(const CallArgs&) = delete;
    CallArgs(CallArgs&&) = delete;

    // The value of the member named `key` (the last one, should the name come twice); a failure
    // with the reason when there is none.
    Result<json::Value> member(std::string_view command, std::string_view key) const;

    // Whether the arguments are an object with a member named `key`.
    bool has_member(std::string_view key) const;

private:
    std::string text_;
    std::optional<json::Document> document_;
    bool bytes_ = false;
};

// How a value that came is named in a reason.
std::string describe_value(json::Value value);

// The readers: the accepted value, or the reason of the refusal.
Result<std::string> read_text(json::Value value);
Result<bool> read_bool(json::Value value);
Result<std::uint32_t> read_u32(json::Value value);
Result<std::uint64_t> read_u64(json::Value value);
Result<std::int64_t> read_i64(json::Value value);
Result<std::vector<std::string>> read_texts(json::Value value);
// The index of the name in `names`: a string equal to one of them, or an object with exactly one
// member, named by one of them, whose value is null.
Result<std::size_t> read_choice(json::Value value, std::span<const std::string_view> names);

// "`24h` or `12h`" for two names; "one of `auto`, `notify`, `off`" for more.
std::string expected_names(std::span<const std::string_view> names);

// "invalid args `{key}` for command `{command}`: {reason}".
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);

// Reads one argument: looks it up and hands it to the reader; the refusal is the whole text the
// page receives.
template <class Reader>
auto read_argument(const CallArgs& args, std::string_view command, std::string_view key, Reader reader)
    -> decltype(reader(std::declval<json::Value>())) {
    Result<json::Value> value = args.member(command, key);
    if (!value) return fail(invalid_args_text(key, command, value.error()));
    auto read = reader(*value);
    if (!read) return fail(invalid_args_text(key, command, read.error()));
    return read;
}

// Reads an argument that may be left out: `absent` when there is no such member, else as
// `read_argument` reads it.
template <class Reader, class T>
auto read_optional_argument(const CallArgs& args, std::string_view command, std::string_view key, Reader reader,
                            T absent) -> decltype(reader(std::declval<json::Value>())) {
    if (!args.has_member(key)) return absent;
    return read_argument(args, command, key, reader);
}

}  // namespace murla::gui
