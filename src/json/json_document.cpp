#include "json/json_document.h"

#include <algorithm>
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

// The tokenizer's message without its own prefix and position: "[json.exception.parse_error.101]
// parse error at line 1, column 2: syntax error ..." becomes "syntax error ...".
std::string tokenizer_message(std::string_view what) {
    if (what.starts_with("[json.exception.")) {
        const auto close = what.find("] ");
        if (close != std::string_view::npos) what.remove_prefix(close + 2);
    }
    if (what.starts_with("parse error")) {
        const auto colon = what.find(": ");
        if (colon != std::string_view::npos) what.remove_prefix(colon + 2);
    }
    return utf8::make_valid(what);
}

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

    bool null() { return scalar(Type::Null); }
    bool boolean(bool value) { return scalar(value ? Type::True : Type::False); }
    bool number_integer(std::int64_t value) {
        return number(value < 0 ? Type::Negative : Type::Unsigned, static_cast<std::uint64_t>(value));
    }
    bool number_unsigned(std::uint64_t value) { return number(Type::Unsigned, value); }
    bool number_float(double, const std::string&) { return number(Type::Float, 0); }
    bool string(std::string& value) {
        Document::Node node = make(Type::String, offset());
        place(value, node.text_offset, node.text_length, node.flags, Document::text_owned);
        doc_.push(node);
        return true;
    }
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t) { return open(Type::Object); }
    bool start_array(std::size_t) { return open(Type::Array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& name) {
        place(name, key_offset_, key_length_, key_flags_, Document::key_owned);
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

    Document::Node make(Type type, std::uint32_t end) {
        Document::Node node;
        node.type = type;
        node.end = end;
        if (has_key_) {
            node.key_offset = key_offset_;
            node.key_length = key_length_;
            node.flags = key_flags_;
            has_key_ = false;
        }
        if (!open_.empty()) ++doc_.node_at(open_.back()).text_length;
        return node;
    }

    bool scalar(Type type) {
        doc_.push(make(type, offset()));
        return true;
    }

    bool number(Type type, std::uint64_t value) {
        // The tokenizer has read one byte past a number unless the input ended right after it.
        std::uint32_t end = offset();
        if (end > 0 && !is_number_byte(begin_[end - 1])) --end;
        std::uint32_t start = end;
        while (start > 0 && is_number_byte(begin_[start - 1])) --start;
        Document::Node node = make(type, end);
        node.text_offset = start;
        node.text_length = end - start;
        node.number = value;
        doc_.push(node);
        return true;
    }

    // Strings and names without escapes stay in the input; the others are kept in the document.
    void place(const std::string& value, std::uint32_t& at, std::uint32_t& length, std::uint8_t& flags,
               std::uint8_t owned) {
        const std::uint32_t close = offset() - 1;  // the closing quotation mark
        length = static_cast<std::uint32_t>(value.size());
        // The bytes before the closing quotation mark are the value itself when they hold no
        // escape and an opening quotation mark stands right before them.
        const std::string_view raw =
            close >= length + 1 ? std::string_view(begin_ + close - length, length) : std::string_view();
        if (close >= length + 1 && begin_[close - length - 1] == '"' && raw == value &&
            raw.find('\\') == std::string_view::npos) {
            at = close - length;
            flags &= static_cast<std::uint8_t>(~owned);
        } else {
            at = static_cast<std::uint32_t>(doc_.storage_.size());
            doc_.storage_ += value;
            flags |= owned;
        }
    }

    bool open(Type type) {
        if (open_.size() >= max_depth_) {
            error_.message = fmt::format("recursion limit exceeded: more than {} arrays and objects nested", max_depth_);
            error_.offset = offset();
            return false;
        }
        Document::Node node = make(type, 0);
        open_.push_back(doc_.count_);
        doc_.push(node);
        return true;
    }

    bool close() {
        Document::Node& node = doc_.node_at(open_.back());
        node.end = offset();
        node.text_offset = doc_.count_ - open_.back();
        open_.pop_back();
        return true;
    }

    Document& doc_;
    const char* begin_;
    const char* read_to_;
    std::uint32_t max_depth_;
    std::vector<std::uint32_t> open_;
    bool has_key_ = false;
    std::uint32_t key_offset_ = 0;
    std::uint32_t key_length_ = 0;
    std::uint8_t key_flags_ = 0;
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
    return doc;
}

void Document::push(const Node& node) {
    if ((count_ & chunk_mask) == 0) chunks_.push_back(std::make_unique_for_overwrite<Node[]>(chunk_mask + 1));
    node_at(count_++) = node;
}

std::string_view Document::key_of(const Node& node) const {
    const std::string_view from = (node.flags & key_owned) ? std::string_view(storage_) : input_;
    return from.substr(node.key_offset, node.key_length);
}

std::string_view Document::text_of(const Node& node) const {
    const std::string_view from = (node.flags & text_owned) ? std::string_view(storage_) : input_;
    return from.substr(node.text_offset, node.text_length);
}

Type Value::type() const { return doc_->node(index_).type; }
std::size_t Value::end() const { return doc_->node(index_).end; }
std::uint64_t Value::as_unsigned() const { return doc_->node(index_).number; }
std::int64_t Value::as_negative() const { return static_cast<std::int64_t>(doc_->node(index_).number); }
std::string_view Value::raw_number() const {
    const auto& node = doc_->node(index_);
    return doc_->input().substr(node.text_offset, node.text_length);
}
std::string_view Value::text() const { return doc_->text_of(doc_->node(index_)); }
std::uint32_t Value::size() const { return doc_->node(index_).text_length; }
std::string_view Value::key() const { return doc_->key_of(doc_->node(index_)); }

Value::Iterator& Value::Iterator::operator++() {
    const auto& node = doc_->node(index_);
    index_ += (node.type == Type::Array || node.type == Type::Object) ? node.text_offset : 1;
    return *this;
}

Value::Iterator Value::begin() const { return Iterator(doc_, index_ + 1); }
Value::Iterator Value::end_children() const {
    const auto& node = doc_->node(index_);
    const bool container = node.type == Type::Array || node.type == Type::Object;
    return Iterator(doc_, index_ + (container ? node.text_offset : 1));
}

std::string Value::describe_kind() const {
    switch (type()) {
        case Type::Null: return "null";
        case Type::False: return "boolean `false`";
        case Type::True: return "boolean `true`";
        case Type::Unsigned:
        case Type::Negative: return fmt::format("integer `{}`", raw_number());
        case Type::Float: return fmt::format("number `{}`", raw_number());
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
    std::size_t offset = std::min(*error.offset, input.size());
    // A failure at a line feed is told at the end of the line it ends.
    if (offset > 0 && input[offset - 1] == '\n') --offset;
    const std::string_view before = input.substr(0, offset);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = before.rfind('\n');
    const std::size_t column = line_start == std::string_view::npos ? offset : offset - line_start - 1;
    return fmt::format("{} at line {} column {}", error.message, line, column);
}

}  // namespace murla::json
