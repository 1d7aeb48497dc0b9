#include "json/json_writer.h"

#include <fmt/format.h>

namespace murla::json {

void Writer::newline(std::size_t depth) {
    out_ += '\n';
    out_.append(depth * 2, ' ');
}

void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (counts_.empty()) return;
    if (counts_.back()++ > 0) out_ += ',';
    if (style_ == Style::Pretty) newline(counts_.size());
}

void Writer::open(char bracket) {
    before_value();
    out_ += bracket;
    counts_.push_back(0);
}

void Writer::close(char bracket) {
    const bool empty = counts_.back() == 0;
    counts_.pop_back();
    if (style_ == Style::Pretty && !empty) newline(counts_.size());
    out_ += bracket;
}

Writer& Writer::begin_object() {
    open('{');
    return *this;
}
Writer& Writer::end_object() {
    close('}');
    return *this;
}
Writer& Writer::begin_array() {
    open('[');
    return *this;
}
Writer& Writer::end_array() {
    close(']');
    return *this;
}

Writer& Writer::key(std::string_view name) {
    before_value();
    append_escaped(out_, name);
    out_ += style_ == Style::Pretty ? ": " : ":";
    after_key_ = true;
    return *this;
}

Writer& Writer::string(std::string_view text) {
    before_value();
    append_escaped(out_, text);
    return *this;
}

Writer& Writer::unsigned_number(std::uint64_t value) {
    before_value();
    fmt::format_to(std::back_inserter(out_), "{}", value);
    return *this;
}

Writer& Writer::signed_number(std::int64_t value) {
    before_value();
    fmt::format_to(std::back_inserter(out_), "{}", value);
    return *this;
}

Writer& Writer::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
    return *this;
}

Writer& Writer::null() {
    before_value();
    out_ += "null";
    return *this;
}

Writer& Writer::value(Value v) {
    switch (v.type()) {
        case Type::Null: return null();
        case Type::False: return boolean(false);
        case Type::True: return boolean(true);
        case Type::Unsigned:
        case Type::Negative:
        case Type::Float:
            before_value();
            out_ += v.raw_number();
            return *this;
        case Type::String: return string(v.text());
        case Type::Array:
            begin_array();
            for (Value element : v.children()) value(element);
            return end_array();
        case Type::Object:
            begin_object();
            for (Value member : v.children()) {
                key(member.key());
                value(member);
            }
            return end_object();
    }
    return *this;
}

}  // namespace murla::json
