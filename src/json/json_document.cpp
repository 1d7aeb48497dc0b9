#include "json/json_document.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "json/utf8.h"

namespace murla::json {
namespace {

// Walks the input for the tokenizer and leaves behind how far it has read, since the
// tokenizer's events carry no position.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* at, const char** read_to) : at_(at), read_to_(read_to) {}
    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        *read_to_ = ++at_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

private:
    const char* at_;
    const char** read_to_;
};

bool is_number_byte(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The tokenizer's message without its own prefix and position: "[json.exception.parse_error.101]
// parse error at line 1, column 2: syntax error ..." becomes "syntax error ...". The token it
// quotes after "last read: " is cut to a short prefix.
std::string tokenizer_message(std::string_view what) {
    if (what.starts_with("[json.exception.")) {
        const auto close = what.find("] ");
        if (close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    if (what.starts_with("parse error")) {
        const auto colon = what.find(": ");
        if (colon != std::string_view::npos) what.remove_prefix(colon + 2);
    }
    constexpr std::string_view quote_open = "; last read: '";
    const auto open = what.find(quote_open);
    if (open == std::string_view::npos) return utf8::make_valid(what);
    const std::size_t token_start = open + quote_open.size();
    std::size_t token_end = what.rfind("'; expected ");
    if (token_end == std::string_view::npos || token_end < token_start) token_end = what.ends_with('\'') ? what.size() - 1 : what.size();
    return utf8::make_valid(what.substr(0, token_start)) +
           utf8::cut(what.substr(token_start, token_end - token_start), utf8::quoted_input_limit) +
           utf8::make_valid(what.substr(token_end));
}

// Past the JSON string whose opening quotation mark stands at `at`.
std::size_t past_string(std::string_view input, std::size_t at) {
    for (std::size_t pos = at + 1; pos < input.size(); ++pos) {
        if (input[pos] == '\\')
            ++pos;
        else if (input[pos] == '"')
            return pos + 1;
    }
    return input.size();
}

// The opening quotation mark of the string whose closing one stands at `close`: the nearest
// quotation mark before it that is not escaped, that is, one after an even number of backslashes.
std::size_t string_opening(const char* input, std::size_t close) {
    for (std::size_t pos = close; pos-- > 0;) {
        if (input[pos] != '"') continue;
        std::size_t backslashes = 0;
        while (backslashes < pos && input[pos - 1 - backslashes] == '\\') ++backslashes;
        if (backslashes % 2 == 0) return pos;
    }
    return 0;
}

Type type_of(const Document::Node& node) { return static_cast<Type>(node.bits & Document::type_mask); }
bool is_container(Type type) { return type == Type::Array || type == Type::Object; }

}  // namespace

class Builder {
public:
    using string_t = std::string;
    using number_integer_t = std::int64_t;
    using number_unsigned_t = std::uint64_t;
    using number_float_t = double;
    using binary_t = nlohmann::json::binary_t;

    Builder(Document& doc, const char* begin, std::uint32_t max_depth)
        : doc_(doc), begin_(begin), read_to_(begin), max_depth_(max_depth) {}

    const char** read_to() { return &read_to_; }
    ReadError& error() { return error_; }

    bool null() { return literal(Type::Null, 4); }
    bool boolean(bool value) { return value ? literal(Type::True, 4) : literal(Type::False, 5); }
    bool number_integer(std::int64_t value) { return number(value < 0 ? Type::Negative : Type::Unsigned); }
    bool number_unsigned(std::uint64_t) { return number(Type::Unsigned); }
    bool number_float(double, const std::string&) { return number(Type::Float); }
    bool string(std::string& value) {
        std::uint32_t start = 0;
        const bool escaped = locate_string(value, start);
        make(Type::String, start, escaped ? Document::text_escaped : 0);
        if (escaped) store(value);
        return true;
    }
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t) { return open(Type::Object); }
    bool start_array(std::size_t) { return open(Type::Array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& name) {
        key_escaped_ = locate_string(name, key_start_);
        if (key_escaped_) key_text_ = name;
        has_key_ = true;
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
        error_.message = tokenizer_message(ex.what());
        // The tokenizer counts the end of the input as one more character.
        error_.offset = std::min<std::size_t>(position, static_cast<std::size_t>(doc_.input_.size()));
        return false;
    }

private:
    std::uint32_t offset() const { return static_cast<std::uint32_t>(read_to_ - begin_); }

    // Where the string just read starts, and whether its text differs from its bytes (every
    // escape makes the text shorter than what is written).
    bool locate_string(const std::string& value, std::uint32_t& start) const {
        const std::uint32_t close = offset() - 1;  // the closing quotation mark
        start = static_cast<std::uint32_t>(string_opening(begin_, close));
        return close - start - 1 != value.size();
    }

    // Adds the node of a value starting at `start` (or at its key), with its key's extra node.
    std::uint32_t make(Type type, std::uint32_t start, std::uint32_t flags = 0) {
        Document::Node node;
        node.bits = static_cast<std::uint32_t>(type) | flags;
        node.offset = start;
        if (has_key_) {
            node.offset = key_start_;
            node.bits |= Document::keyed | (key_escaped_ ? Document::key_escaped : 0);
        }
        if (!open_.empty()) {
            Document::Node& parent = doc_.node_at(open_.back());
            if ((parent.bits >> Document::count_shift) < Document::count_saturated) parent.bits += 1u << Document::count_shift;
        }
        const std::uint32_t index = doc_.push(node);
        if (has_key_ && key_escaped_) store(key_text_);
        has_key_ = false;
        return index;
    }

    // An extra node with the text's place in the document's own storage.
    void store(const std::string& text) {
        Document::Node extra;
        extra.offset = static_cast<std::uint32_t>(doc_.storage_.size());
        extra.bits = static_cast<std::uint32_t>(text.size());
        doc_.storage_ += text;
        doc_.push(extra);
    }

    // Literals are read to their last byte and no further.
    bool literal(Type type, std::uint32_t length) {
        make(type, offset() - length);
        return true;
    }

    bool number(Type type) {
        // The tokenizer has read one byte past a number unless the input ended right after it.
        std::uint32_t end = offset();
        if (end > 0 && !is_number_byte(begin_[end - 1])) --end;
        std::uint32_t start = end;
        while (start > 0 && is_number_byte(begin_[start - 1])) --start;
        make(type, start);
        return true;
    }

    bool open(Type type) {
        if (open_.size() >= max_depth_) {
            error_.message = fmt::format("recursion limit exceeded: more than {} arrays and objects nested", max_depth_);
            error_.offset = offset();
            return false;
        }
        open_.push_back(make(type, offset() - 1));
        doc_.push({});  // the subtree's size and end, filled when it closes
        return true;
    }

    bool close() {
        const std::uint32_t index = open_.back();
        Document::Node& extra = doc_.node_at(doc_.own_extra(index));
        extra.offset = doc_.count_ - index;
        extra.bits = offset();
        open_.pop_back();
        return true;
    }

    Document& doc_;
    const char* begin_;
    const char* read_to_;
    std::uint32_t max_depth_;
    std::vector<std::uint32_t> open_;
    bool has_key_ = false;
    bool key_escaped_ = false;
    std::uint32_t key_start_ = 0;
    std::string key_text_;
    ReadError error_;
};

std::optional<Document> Document::parse(std::string_view input, ReadError& error, ParseOptions options) {
    if (input.starts_with("\xEF\xBB\xBF")) {
        error = {"a byte-order mark is not JSON: expected value", 1};
        return std::nullopt;
    }
    if (input.size() >= std::numeric_limits<std::uint32_t>::max()) {
        error = {"the text is too large to read", std::nullopt};
        return std::nullopt;
    }
    Document doc;
    doc.input_ = input;
    Builder builder(doc, input.data(), options.max_depth);
    const char* begin = input.data();
    const bool ok = nlohmann::json::sax_parse(CountingIterator(begin, builder.read_to()),
                                              CountingIterator(begin + input.size(), builder.read_to()), &builder,
                                              nlohmann::json::input_format_t::json, /*strict=*/true,
                                              /*ignore_comments=*/false);
    if (!ok || doc.count_ == 0) {
        error = std::move(builder.error());
        if (error.message.empty()) error = {"expected value", input.size()};
        return std::nullopt;
    }
    // The tokenizer takes a NUL byte for the end of the input; only white space may follow.
    for (std::size_t pos = doc.root().end(); pos < input.size(); ++pos) {
        if (is_white_space(input[pos])) continue;
        error = {input[pos] == '\0' ? "text after the value: a NUL byte" : "text after the value", pos + 1};
        return std::nullopt;
    }
    return doc;
}

std::uint32_t Document::push(Node node) {
    if ((count_ & chunk_mask) == 0) chunks_.push_back(std::make_unique_for_overwrite<Node[]>(chunk_mask + 1));
    node_at(count_) = node;
    return count_++;
}

std::size_t Document::value_start(std::uint32_t index) const {
    const Node& n = node(index);
    if (!(n.bits & keyed)) return n.offset;
    std::size_t pos = past_string(input_, n.offset);
    while (pos < input_.size() && (is_white_space(input_[pos]) || input_[pos] == ':')) ++pos;
    return pos;
}

std::uint32_t Document::span(std::uint32_t index) const {
    const Node& n = node(index);
    if (is_container(type_of(n))) return node(own_extra(index)).offset;
    return 1 + ((n.bits & key_escaped) ? 1 : 0) + ((n.bits & text_escaped) ? 1 : 0);
}

Type Value::type() const { return type_of(doc_->node(index_)); }

std::size_t Value::end() const {
    const std::string_view input = doc_->input();
    const std::size_t start = doc_->value_start(index_);
    switch (type()) {
        case Type::Null:
        case Type::True: return start + 4;
        case Type::False: return start + 5;
        case Type::Unsigned:
        case Type::Negative:
        case Type::Float: return start + raw_number().size();
        case Type::String: return past_string(input, start);
        case Type::Array:
        case Type::Object: return doc_->node(doc_->own_extra(index_)).bits;
    }
    return start;
}

std::uint64_t Value::as_unsigned() const {
    const std::string_view raw = raw_number();
    std::uint64_t value = 0;
    std::from_chars(raw.data(), raw.data() + raw.size(), value);
    return value;
}

std::int64_t Value::as_negative() const {
    const std::string_view raw = raw_number();
    std::int64_t value = 0;
    std::from_chars(raw.data(), raw.data() + raw.size(), value);
    return value;
}

std::string_view Value::raw_number() const {
    const std::string_view input = doc_->input();
    const std::size_t start = doc_->value_start(index_);
    std::size_t end = start;
    while (end < input.size() && is_number_byte(input[end])) ++end;
    return input.substr(start, end - start);
}

std::string_view Value::text() const {
    if (doc_->node(index_).bits & Document::text_escaped) return doc_->stored(doc_->own_extra(index_));
    const std::string_view input = doc_->input();
    const std::size_t start = doc_->value_start(index_) + 1;
    return input.substr(start, input.find('"', start) - start);
}

std::uint32_t Value::size() const {
    const std::uint32_t count = doc_->node(index_).bits >> Document::count_shift;
    if (count < Document::count_saturated) return count;
    std::uint32_t counted = 0;
    for (Iterator it = begin(), last = end_children(); !(it == last); ++it) ++counted;
    return counted;
}

std::string_view Value::key() const {
    const Document::Node& node = doc_->node(index_);
    if (!(node.bits & Document::keyed)) return {};
    if (node.bits & Document::key_escaped) return doc_->stored(index_ + 1);
    const std::string_view input = doc_->input();
    const std::size_t start = node.offset + 1;
    return input.substr(start, input.find('"', start) - start);
}

Value::Iterator& Value::Iterator::operator++() {
    index_ += doc_->span(index_);
    return *this;
}

Value::Iterator Value::begin() const {
    if (!is_container(type())) return end_children();
    return Iterator(doc_, doc_->own_extra(index_) + 1);
}
Value::Iterator Value::end_children() const { return Iterator(doc_, index_ + doc_->span(index_)); }

std::string Value::describe_kind() const {
    switch (type()) {
        case Type::Null: return "null";
        case Type::False: return "boolean `false`";
        case Type::True: return "boolean `true`";
        case Type::Unsigned:
        case Type::Negative: return fmt::format("integer `{}`", utf8::cut(raw_number(), utf8::quoted_input_limit));
        case Type::Float: return fmt::format("number `{}`", utf8::cut(raw_number(), utf8::quoted_input_limit));
        case Type::String: {
            std::string out = "string \"";
            std::size_t count = 0;
            const std::string_view text = this->text();
            for (std::size_t pos = 0; pos < text.size() && count < 64; ++count) utf8::append(out, utf8::next(text, pos));
            if (count == 64 && utf8::count_scalars(text) > 64) out += "…";
            return out + '"';
        }
        case Type::Array: return "sequence";
        case Type::Object: return "map";
    }
    return "value";
}

std::string describe(const ReadError& error, std::string_view input) {
    if (!error.offset) return error.message;
    // Where reading stopped: after a line feed, that is the start of the next line.
    const std::size_t offset = std::min(*error.offset, input.size());
    const std::string_view before = input.substr(0, offset);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = before.rfind('\n');
    const std::size_t column = line_start == std::string_view::npos ? offset : offset - line_start - 1;
    return fmt::format("{} at line {} column {}", error.message, line, column);
}

}  // namespace murla::json
