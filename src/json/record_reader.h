#pragma once
// The declarative record layer: every record the tray reads from JSON names its members once, in
// declaration order, with whether each is required, has a default or is optional; the same
// declaration reads the object form and the array form and prints the debug text.
//
// Reading rules: members are found by exact name in any order; unknown members are skipped with
// their value; a known member given twice fails; the first missing required member in
// declaration order is named; null means none only in optional members; numbers are integers
// within the member's width and sign; an enumeration is a name, or an object whose one member is
// that name with null (or, where allowed, an empty object); a record may be an array of its
// members' values in declaration order, where members that may be absent may be left off the end.
//
// Texts may carry a limit: the most Unicode scalar values the member holds, and what reading does
// with a longer one (TooLong). The limit is applied to the text as it stands in the document, so an
// over-long text is never copied into the record in full.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "json/json_document.h"
#include "json/utf8.h"

namespace murla::json {

// Required: absence fails. Default: absence keeps the value the record is built with.
// Optional: absence or null is none, but in the array form the member still needs its place.
// OptionalDefault: like Optional, and it may also be left off the end of the array form.
enum class Presence { Required, Default, Optional, OptionalDefault };

// What reading does with a text longer than its member's limit.
enum class TooLong : std::uint8_t {
    Unbounded,  // no limit
    Refuse,     // the reading fails, naming the member and the text's length
    Drop,       // the entry holding the text is left out of its list, which counts it (see Field)
    Cut,        // the text is kept up to the limit on a character boundary, with "…" after it
};

struct TextLimit {
    std::size_t longest = 0;  // Unicode scalar values
    TooLong too_long = TooLong::Unbounded;
};

template <class R, class T>
struct Field {
    std::string_view name;
    T R::*member;
    Presence presence;
    // For a text, or each text of a list of texts.
    TextLimit limit{};
    // For a list: where the entries left out by a Drop limit (on a text of an entry, or on the
    // entry itself when the list holds texts) are counted. Without it a Drop limit refuses.
    std::uint64_t R::*dropped = nullptr;

    constexpr Field refused_beyond(std::size_t longest) const { return limited({longest, TooLong::Refuse}); }
    constexpr Field dropped_beyond(std::size_t longest) const { return limited({longest, TooLong::Drop}); }
    constexpr Field cut_beyond(std::size_t longest) const { return limited({longest, TooLong::Cut}); }
    constexpr Field counting_dropped_in(std::uint64_t R::*counter) const {
        Field out = *this;
        out.dropped = counter;
        return out;
    }

private:
    constexpr Field limited(TextLimit with) const {
        Field out = *this;
        out.limit = with;
        return out;
    }
};

template <class R, class T>
constexpr Field<R, T> required(std::string_view name, T R::*member) {
    return {name, member, Presence::Required};
}
// Absent: the member keeps the value the record is built with.
template <class R, class T>
constexpr Field<R, T> defaulted(std::string_view name, T R::*member) {
    return {name, member, Presence::Default};
}
template <class R, class T>
constexpr Field<R, std::optional<T>> optional(std::string_view name, std::optional<T> R::*member) {
    return {name, member, Presence::Optional};
}
template <class R, class T>
constexpr Field<R, std::optional<T>> optional_defaulted(std::string_view name, std::optional<T> R::*member) {
    return {name, member, Presence::OptionalDefault};
}

// Each record specialises Schema with its debug name and its fields:
//   template <> struct Schema<Waiting> {
//       static constexpr std::string_view name = "Waiting";
//       static constexpr auto fields = std::tuple{required("until", &Waiting::until), ...};
//   };
template <class R>
struct Schema;

template <class E>
struct EnumName {
    std::string_view json;
    std::string_view debug;
    E value;
};

// Each enumeration specialises EnumSchema:
//   static constexpr std::array names = {EnumName<E>{"up", "Up", E::Up}, ...};
//   static constexpr std::optional<EnumName<E>> catch_all;  // unknown names read as this value
//   static constexpr bool empty_object = true;              // {"name": {}} reads like {"name": null}
template <class E>
struct EnumSchema;

template <class T, class = void>
struct is_record : std::false_type {};
template <class T>
struct is_record<T, std::void_t<decltype(Schema<T>::fields)>> : std::true_type {};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};

template <class T>
inline constexpr bool is_text_v = std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>;

// Whether every text member of the record, and of every record inside it, has a limit: a reader of
// untrusted input asserts it of its records.
template <class R>
constexpr bool bounds_every_text();

template <class T>
constexpr bool texts_bounded_inside() {
    if constexpr (is_record<T>::value) return bounds_every_text<T>();
    else if constexpr (is_optional<T>::value || is_vector<T>::value) return texts_bounded_inside<typename T::value_type>();
    else return true;
}

template <class T>
struct is_text_list : std::false_type {};
template <>
struct is_text_list<std::vector<std::string>> : std::true_type {};

template <class R, class T>
constexpr bool field_bounded(const Field<R, T>& field) {
    if constexpr (is_text_v<T>) {
        return field.limit.too_long != TooLong::Unbounded;
    } else if constexpr (is_text_list<T>::value) {
        return field.limit.too_long != TooLong::Unbounded &&
               (field.limit.too_long != TooLong::Drop || field.dropped != nullptr);
    } else {
        return texts_bounded_inside<T>();
    }
}

template <class R>
constexpr bool bounds_every_text() {
    return std::apply([](const auto&... field) { return (field_bounded(field) && ...); }, Schema<R>::fields);
}

template <class E>
std::string_view enum_debug_name(E value) {
    for (const auto& entry : EnumSchema<E>::names)
        if (entry.value == value) return entry.debug;
    if constexpr (EnumSchema<E>::catch_all.has_value()) return EnumSchema<E>::catch_all->debug;
    return "?";
}

template <class E>
std::string_view enum_json_name(E value) {
    for (const auto& entry : EnumSchema<E>::names)
        if (entry.value == value) return entry.json;
    return {};
}

// Reads values by the rules above. The first failure is kept in `error` and ends the reading.
class RecordReader {
public:
    // With positions, a failure carries the offset at which it was found (files); without, none
    // (the body of a daemon's reply, read after its line was taken apart).
    explicit RecordReader(bool positions) : positions_(positions) {}

    const std::optional<ReadError>& error() const { return error_; }
    ReadError take_error() { return std::move(*error_); }

    bool fail(Value at, std::string message) {
        if (!error_) error_ = ReadError{std::move(message), positions_ ? std::optional<std::size_t>(at.end()) : std::nullopt};
        return false;
    }
    bool wrong_type(Value at, std::string_view expected) {
        return fail(at, fmt::format("invalid type: {}, expected {}", at.describe_kind(), expected));
    }

    template <class T>
    bool read(Value v, T& out) {
        if constexpr (std::is_same_v<T, bool>) {
            if (v.type() == Type::True || v.type() == Type::False) {
                out = v.type() == Type::True;
                return true;
            }
            return wrong_type(v, "a boolean");
        } else if constexpr (std::is_same_v<T, std::uint32_t>) {
            return read_unsigned(v, out, "u32");
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
            return read_unsigned(v, out, "u64");
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
            return read_signed(v, out);
        } else if constexpr (std::is_same_v<T, std::string>) {
            return read_text_value(v, out, {}, {}, {});
        } else if constexpr (is_optional<T>::value) {
            if (v.is_null()) {
                out.reset();
                return true;
            }
            return read(v, out.emplace());
        } else if constexpr (is_vector<T>::value) {
            return read_list(v, out, {}, {}, {}, nullptr);
        } else if constexpr (std::is_enum_v<T>) {
            return read_enum(v, out);
        } else {
            static_assert(is_record<T>::value, "no reading rule for this type");
            return read_record(v, out);
        }
    }

    // A record from an object or an array.
    template <class R>
    bool read_record(Value v, R& out) {
        if (v.type() == Type::Object) return read_members(v, out);
        if (v.type() == Type::Array) return read_elements(v, out, 0);
        return wrong_type(v, fmt::format("struct {}", Schema<R>::name));
    }

    // The members of an object.
    template <class R>
    bool read_members(Value object, R& out) {
        constexpr auto& fields = Schema<R>::fields;
        constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
        static_assert(count <= 64);
        std::uint64_t seen = 0;
        for (Value member : object.children()) {
            if (!read_named<R>(member, member.key(), out, seen, std::make_index_sequence<count>())) return false;
        }
        if (!check_missing<R>(object, seen, std::make_index_sequence<count>())) return false;
        settle(out);
        return true;
    }

    // The elements of an array from element `first` on, by position in declaration order.
    template <class R>
    bool read_elements(Value array, R& out, std::uint32_t first) {
        constexpr auto& fields = Schema<R>::fields;
        constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>;
        const std::size_t given = array.size() - first;
        const std::size_t least = least_elements<R>(std::make_index_sequence<count>());
        if (given < least || given > count) {
            const std::string expected = least == count
                                             ? fmt::format("struct {} with {} elements", Schema<R>::name, count)
                                             : fmt::format("struct {} with {} to {} elements", Schema<R>::name, least, count);
            return fail(array, fmt::format("invalid length {}, expected {}", given, expected));
        }
        std::size_t position = 0;
        for (Value element : array.children()) {
            if (position >= first &&
                !read_at<R>(element, position - first, out, std::make_index_sequence<count>()))
                return false;
            ++position;
        }
        settle(out);
        return true;
    }

    // An enumeration without a catch-all names its accepted names in every refusal, also when
    // the value is of the wrong type.
    template <class E>
    bool read_enum(Value v, E& out) {
        using S = EnumSchema<E>;
        const auto refuse = [&](Value at, std::string_view expected) {
            if constexpr (S::catch_all.has_value()) return wrong_type(at, expected);
            return wrong_type(at, fmt::format("{}: {}", expected, accepted_names(S::names)));
        };
        std::string_view name;
        if (v.type() == Type::String) {
            name = v.text();
        } else if (v.type() == Type::Object && v.size() == 1) {
            const Value inner = *v.begin();
            const bool empty_object = S::empty_object && inner.type() == Type::Object && inner.size() == 0;
            if (!inner.is_null() && !empty_object) return refuse(inner, "unit variant");
            name = inner.key();
        } else {
            return refuse(v, "variant identifier");
        }
        for (const auto& entry : S::names) {
            if (entry.json == name) {
                out = entry.value;
                return true;
            }
        }
        if constexpr (S::catch_all.has_value()) {
            out = S::catch_all->value;
            return true;
        } else {
            return fail(v, unknown_variant(name, S::names));
        }
    }

    // "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
    template <class Names>
    static std::string accepted_names(const Names& names) {
        if (std::size(names) == 1) return fmt::format("`{}`", names[0].json);
        if (std::size(names) == 2) return fmt::format("`{}` or `{}`", names[0].json, names[1].json);
        std::string expected = "one of ";
        for (const auto& entry : names) {
            if (&entry != &names[0]) expected += ", ";
            expected += fmt::format("`{}`", entry.json);
        }
        return expected;
    }

    // The name as it came, cut to a short prefix, and the accepted names.
    template <class Names>
    static std::string unknown_variant(std::string_view name, const Names& names) {
        return fmt::format("unknown variant `{}`, expected {}", utf8::cut(name, utf8::quoted_input_limit),
                           accepted_names(names));
    }

private:
    // A schema may settle a record once all its members are read (`static void settle(R&)`).
    template <class R>
    static void settle(R& out) {
        if constexpr (requires { Schema<R>::settle(out); }) Schema<R>::settle(out);
    }

    // A text within its limit, or what the limit says. A refusal names the member and its record.
    bool read_text_value(Value v, std::string& out, TextLimit limit, std::string_view member,
                         std::string_view record) {
        if (v.type() != Type::String) return wrong_type(v, "a string");
        const std::string_view text = v.text();
        if (limit.too_long == TooLong::Unbounded || !utf8::longer_than(text, limit.longest)) {
            out.assign(text);
            return true;
        }
        if (limit.too_long == TooLong::Cut) {
            out = utf8::cut(text, limit.longest);
            return true;
        }
        if (limit.too_long == TooLong::Drop && may_drop_) {
            // The rest of the entry is still read by the rules; the list then leaves it out.
            dropping_ = true;
            out.clear();
            return true;
        }
        return fail(v, fmt::format("`{}` of {} is {} characters long, more than the {} it may hold", member, record,
                                   utf8::count_scalars(text), limit.longest));
    }

    // A list; entries a Drop limit leaves out are counted in `dropped` (none: such a limit refuses).
    template <class E>
    bool read_list(Value v, std::vector<E>& out, TextLimit limit, std::string_view member, std::string_view record,
                   std::uint64_t* dropped) {
        if (v.type() != Type::Array) return wrong_type(v, "a sequence");
        out.clear();
        out.reserve(v.size());
        const bool outer_may_drop = may_drop_;
        may_drop_ = dropped != nullptr;
        bool ok = true;
        for (Value element : v.children()) {
            if constexpr (std::is_same_v<E, std::string>) {
                ok = read_text_value(element, out.emplace_back(), limit, member, record);
            } else {
                ok = read(element, out.emplace_back());
            }
            if (!ok) break;
            if (dropping_) {
                dropping_ = false;
                out.pop_back();
                ++*dropped;
            }
        }
        may_drop_ = outer_may_drop;
        return ok;
    }

    // One member by its field's rules.
    template <class R, class T>
    bool read_member(Value v, R& out, const Field<R, T>& field) {
        T& target = out.*field.member;
        if constexpr (std::is_same_v<T, std::string>) {
            return read_text_value(v, target, field.limit, field.name, Schema<R>::name);
        } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
            if (v.is_null()) {
                target.reset();
                return true;
            }
            return read_text_value(v, target.emplace(), field.limit, field.name, Schema<R>::name);
        } else if constexpr (is_vector<T>::value) {
            std::uint64_t* dropped = field.dropped ? &(out.*field.dropped) : nullptr;
            if (dropped) *dropped = 0;
            return read_list(v, target, field.limit, field.name, Schema<R>::name, dropped);
        } else {
            return read(v, target);
        }
    }

    template <class T>
    bool read_unsigned(Value v, T& out, std::string_view expected) {
        if (v.type() == Type::Unsigned) {
            if (v.as_unsigned() > std::numeric_limits<T>::max())
                return fail(v, fmt::format("invalid value: integer `{}`, expected {}", v.raw_number(), expected));
            out = static_cast<T>(v.as_unsigned());
            return true;
        }
        if (v.type() == Type::Negative)
            return fail(v, fmt::format("invalid value: integer `{}`, expected {}", v.raw_number(), expected));
        return wrong_type(v, expected);
    }

    bool read_signed(Value v, std::int64_t& out) {
        if (v.type() == Type::Negative) {
            out = v.as_negative();
            return true;
        }
        if (v.type() == Type::Unsigned) {
            if (v.as_unsigned() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return fail(v, fmt::format("invalid value: integer `{}`, expected i64", v.raw_number()));
            out = static_cast<std::int64_t>(v.as_unsigned());
            return true;
        }
        return wrong_type(v, "i64");
    }

    template <class R, std::size_t... I>
    bool read_named(Value member, std::string_view key, R& out, std::uint64_t& seen, std::index_sequence<I...>) {
        constexpr auto& fields = Schema<R>::fields;
        bool ok = true;
        // Finds the field of that name; an unknown name matches none and is skipped.
        (void)((std::get<I>(fields).name == key
                    ? (ok = read_field<I>(member, out, seen, std::get<I>(fields)), true)
                    : false) ||
               ...);
        return ok;
    }

    template <std::size_t I, class R, class F>
    bool read_field(Value member, R& out, std::uint64_t& seen, const F& field) {
        if (seen & (std::uint64_t{1} << I)) return fail(member, fmt::format("duplicate field `{}`", field.name));
        seen |= std::uint64_t{1} << I;
        return read_member(member, out, field);
    }

    template <class R, std::size_t... I>
    bool check_missing(Value object, std::uint64_t seen, std::index_sequence<I...>) {
        constexpr auto& fields = Schema<R>::fields;
        bool ok = true;
        (void)(((std::get<I>(fields).presence == Presence::Required && !(seen & (std::uint64_t{1} << I)))
                    ? (ok = fail(object, fmt::format("missing field `{}`", std::get<I>(fields).name)), true)
                    : false) ||
               ...);
        return ok;
    }

    template <class R, std::size_t... I>
    static constexpr std::size_t least_elements(std::index_sequence<I...>) {
        constexpr auto& fields = Schema<R>::fields;
        std::size_t least = 0;
        constexpr auto needs_place = [](Presence p) { return p == Presence::Required || p == Presence::Optional; };
        ((least = needs_place(std::get<I>(fields).presence) ? I + 1 : least), ...);
        return least;
    }

    template <class R, std::size_t... I>
    bool read_at(Value element, std::size_t position, R& out, std::index_sequence<I...>) {
        constexpr auto& fields = Schema<R>::fields;
        bool ok = true;
        (void)(((I == position) ? (ok = read_member(element, out, std::get<I>(fields)), true) : false) || ...);
        return ok;
    }

    bool positions_;
    std::optional<ReadError> error_;
    bool may_drop_ = false;  // the entry being read stands in a list that counts the entries it drops
    bool dropping_ = false;  // a Drop limit was passed in the entry being read
};

// Reads a whole text as one record of type R, with positions in its messages.
template <class R>
std::optional<R> read_text(std::string_view text, ReadError& error) {
    std::optional<Document> doc = Document::parse(text, error);
    if (!doc) return std::nullopt;
    RecordReader reader(true);
    R out{};
    if (!reader.read(doc->root(), out)) {
        error = reader.take_error();
        return std::nullopt;
    }
    return out;
}

}  // namespace murla::json
