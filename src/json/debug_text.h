#pragma once
// The one-line debug text of records and values: "Name { member: value, ... }", texts in double
// quotes with escapes, "None" / "Some(...)", "[a, b]", enumerations by the names of their values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "json/record_reader.h"

namespace murla::daemon {

// A text in double quotes: the quote, backslash, tab, line feed, carriage return and NUL as
// backslash escapes; other control and format characters, separators other than the space,
// private-use, surrogate and unassigned code points and grapheme-extending marks as \u{hex}.
void append_debug_text(std::string& out, std::string_view text);

template <class T>
void append_debug(std::string& out, const T& value);

template <class R, std::size_t... I>
void append_debug_members(std::string& out, const R& record, std::index_sequence<I...>) {
    constexpr auto& fields = json::Schema<R>::fields;
    std::size_t written = 0;
    ((out += (written++ ? ", " : ""), out += std::get<I>(fields).name, out += ": ",
      append_debug(out, record.*std::get<I>(fields).member)),
     ...);
}

template <class R>
void append_debug_record(std::string& out, std::string_view name, const R& record) {
    constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(json::Schema<R>::fields)>>;
    out += name;
    if constexpr (count == 0) return;
    out += " { ";
    append_debug_members(out, record, std::make_index_sequence<count>());
    out += " }";
}

template <class T>
void append_debug(std::string& out, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_integral_v<T>) {
        fmt::format_to(std::back_inserter(out), "{}", value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        append_debug_text(out, value);
    } else if constexpr (json::is_optional<T>::value) {
        if (!value) {
            out += "None";
            return;
        }
        out += "Some(";
        append_debug(out, *value);
        out += ')';
    } else if constexpr (json::is_vector<T>::value) {
        out += '[';
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i) out += ", ";
            append_debug(out, value[i]);
        }
        out += ']';
    } else if constexpr (std::is_enum_v<T>) {
        out += json::enum_debug_name(value);
    } else {
        append_debug_record(out, json::Schema<T>::name, value);
    }
}

template <class T>
std::string debug_of(const T& value) {
    std::string out;
    append_debug(out, value);
    return out;
}

}  // namespace murla::daemon
