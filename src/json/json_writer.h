#pragma once
// A small JSON writer: compact (requests on the pipe) or pretty with a two-space indent (the
// files the tray writes), members in exactly the order they are written, and no line break after
// the last brace. Texts escape the quotation mark, the reverse solidus and U+0000 to U+001F;
// every other character is written as its UTF-8 bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_document.h"
#include "json/json_escape.h"

namespace murla::json {

class Writer {
public:
    enum class Style { Compact, Pretty };
    explicit Writer(std::string& out, Style style = Style::Compact) : out_(out), style_(style) {}

    Writer& begin_object();
    Writer& end_object();
    Writer& begin_array();
    Writer& end_array();
    Writer& key(std::string_view name);
    Writer& string(std::string_view text);
    Writer& unsigned_number(std::uint64_t value);
    Writer& signed_number(std::int64_t value);
    Writer& boolean(bool value);
    Writer& null();
    // A value read earlier, written again as it stood (numbers exactly as they were written).
    Writer& value(Value value);

private:
    void before_value();
    void open(char bracket);
    void close(char bracket);
    void newline(std::size_t depth);

    std::string& out_;
    Style style_;
    std::vector<std::uint32_t> counts_;  // values written so far in each open container
    bool after_key_ = false;
};

}  // namespace murla::json
