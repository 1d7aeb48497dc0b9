/*
 * Reads the arguments of page calls and words their refusals. CallArgs parses the call's JSON once
 * when it is made and keeps the document; member and has_member look keys up in its root object.
 * Each reader checks a JSON type and range, and on a refusal it builds the reason from
 * describe_value. describe_float writes float values in plain decimals. The header's read_argument
 * wraps each reason with invalid_args_text.
 */
#include "gui/arguments.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "json/debug_text.h"

namespace murla::gui {

namespace {

std::string invalid_type(json::Value value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_value(value), expected);
}

std::string invalid_value(json::Value value, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", describe_value(value), expected);
}

// Works on the number's raw text. Only a text out of double range gets special handling; every
// other text goes through the shortest scientific form.
std::string describe_float(std::string_view raw) {
    double number = 0;
    const auto parsed = std::from_chars(raw.data(), raw.data() + raw.size(), number);
    if (parsed.ec == std::errc::result_out_of_range) {
        // Beyond the doubles: the reader of a double would take it as infinity or zero.
        const bool tiny = raw.find_first_of("eE") != std::string_view::npos &&
                          raw.find('-', raw.find_first_of("eE")) != std::string_view::npos;
        // A '-' after the exponent marker means an underflow: "1e-400" gives "0.0". Otherwise the
        // value overflowed, and "-1e400" gives "-inf".
        if (tiny) return raw.front() == '-' ? "-0.0" : "0.0";
        return raw.front() == '-' ? "-inf" : "inf";
    }
    // The shortest digits that read back to the same double, then written out without exponent.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));
    std::string text;
    if (scientific.front() == '-') {
        text += '-';
        scientific.remove_prefix(1);
    }
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    std::string_view exponent_text = scientific.substr(e + 1);
    // to_chars writes the exponent as "+03" or "-03", and from_chars for integers takes no leading
    // '+', so the '+' is dropped first.
    if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    // For 1e3 the scientific form is "1e+03": digits "1" and point 4 give "1000.0". "3.05e+01"
    // gives digits "305" and point 2, so "30.5". "1e-03" gives point -2, so "0.001".
    const long point = 1L + exponent;  // digits before the decimal point
    const long count = static_cast<long>(digits.size());
    if (point <= 0) {
        text += "0.";
        text.append(static_cast<std::size_t>(-point), '0');
        text += digits;
    } else if (point >= count) {
        text += digits;
        text.append(static_cast<std::size_t>(point - count), '0');
        text += ".0";
    } else {
        text += digits.substr(0, static_cast<std::size_t>(point));
        text += '.';
        text += digits.substr(static_cast<std::size_t>(point));
    }
    return text;
}

}  // namespace

// A parse failure is ignored. Per the header it leaves no object, so each later lookup reports the
// key as missing.
CallArgs::CallArgs(std::string json) : text_(std::move(json)) {
    json::ReadError ignored;
    document_ = json::Document::parse(text_, ignored);
}

Result<json::Value> CallArgs::member(std::string_view command, std::string_view key) const {
    // A bytes payload is refused with its own reason, before any key is looked up.
    if (bytes_) {
        return fail(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                command, key));
    }
    if (document_ && document_->root().type() == json::Type::Object) {
        std::optional<json::Value> found;
        // The scan does not stop at the first match, so the last member with a duplicate name
        // wins.
        for (json::Value member : document_->root().children()) {
            if (member.key() == key) found = member;
        }
        if (found) return *found;
    }
    return fail(fmt::format("command {} missing required key {}", command, key));
}

bool CallArgs::has_member(std::string_view key) const {
    // Bytes payloads, unparsed text and non-object roots all count as lacking the key.
    // read_optional_argument then returns its default instead of a refusal.
    if (bytes_ || !document_ || document_->root().type() != json::Type::Object) return false;
    for (json::Value member : document_->root().children()) {
        if (member.key() == key) return true;
    }
    return false;
}

std::string describe_value(json::Value value) {
    switch (value.type()) {
        case json::Type::Null: return "unit value";
        case json::Type::False: return "boolean `false`";
        case json::Type::True: return "boolean `true`";
        case json::Type::Unsigned:
        // Integers are shown in their raw text as received, not reformatted.
        case json::Type::Negative: return fmt::format("integer `{}`", value.raw_number());
        case json::Type::Float: return fmt::format("floating point `{}`", describe_float(value.raw_number()));
        case json::Type::String: {
            std::string out = "string ";
            daemon::append_debug_text(out, value.text());
            return out;
        }
        case json::Type::Array: return "sequence";
        case json::Type::Object: return "map";
    }
    return "value";
}

Result<std::string> read_text(json::Value value) {
    if (value.type() != json::Type::String) return fail(invalid_type(value, "a string"));
    return std::string(value.text());
}

Result<bool> read_bool(json::Value value) {
    if (value.type() == json::Type::True) return true;
    if (value.type() == json::Type::False) return false;
    return fail(invalid_type(value, "a boolean"));
}

Result<std::uint32_t> read_u32(json::Value value) {
    // A negative number has the right type but is out of range, so it is an invalid value rather
    // than an invalid type. 4294967296 is refused the same way.
    if (value.type() == json::Type::Negative) return fail(invalid_value(value, "u32"));
    if (value.type() != json::Type::Unsigned) return fail(invalid_type(value, "u32"));
    if (value.as_unsigned() > std::numeric_limits<std::uint32_t>::max()) return fail(invalid_value(value, "u32"));
    return static_cast<std::uint32_t>(value.as_unsigned());
}

Result<std::uint64_t> read_u64(json::Value value) {
    if (value.type() == json::Type::Negative) return fail(invalid_value(value, "u64"));
    if (value.type() != json::Type::Unsigned) return fail(invalid_type(value, "u64"));
    return value.as_unsigned();
}

Result<std::int64_t> read_i64(json::Value value) {
    // Negative numbers are taken as they are. Unsigned numbers above 9223372036854775807 are
    // refused as invalid values.
    if (value.type() == json::Type::Negative) return value.as_negative();
    if (value.type() != json::Type::Unsigned) return fail(invalid_type(value, "i64"));
    if (value.as_unsigned() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return fail(invalid_value(value, "i64"));
    }
    return static_cast<std::int64_t>(value.as_unsigned());
}

Result<std::vector<std::string>> read_texts(json::Value value) {
    if (value.type() != json::Type::Array) return fail(invalid_type(value, "a sequence"));
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (json::Value element : value.children()) {
        // The first non-string element refuses the whole array, and no partial list is returned.
        if (element.type() != json::Type::String) return fail(invalid_type(element, "a string"));
        texts.emplace_back(element.text());
    }
    return texts;
}

std::string expected_names(std::span<const std::string_view> names) {
    // Only exactly two names use "or". One name or three or more get the "one of" list, and no
    // names give "one of " alone.
    if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += fmt::format("`{}`", names[i]);
    }
    return out;
}

Result<std::size_t> read_choice(json::Value value, std::span<const std::string_view> names) {
    const auto index_of = [&](std::string_view name) -> Result<std::size_t> {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) return i;
        }
        return fail(fmt::format("unknown variant `{}`, expected {}", name, expected_names(names)));
    };
    if (value.type() == json::Type::String) return index_of(value.text());
    if (value.type() != json::Type::Object) return fail(invalid_type(value, "string or map"));
    // An object must have exactly one member: {} and {"a": null, "b": null} are both refused.
    if (value.size() != 1) return fail(invalid_value(value, "map with a single key"));
    const json::Value member = *value.begin();
    Result<std::size_t> index = index_of(member.key());
    if (!index) return index;
    // The name is checked before the value, so {"bogus": 1} reports the unknown variant; {"auto":
    // 1} with "auto" listed fails as expected unit.
    if (!member.is_null()) return fail(invalid_type(member, "unit"));
    return index;
}

// read_argument uses this to wrap both missing-key reasons and reader refusals, so the page gets
// one line naming the key and the command.
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

}  // namespace murla::gui
