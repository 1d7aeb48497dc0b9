#pragma once
// A strict JSON reader into a compact value tree of our own. Unlike a general JSON library's tree
// it keeps object members in their order with duplicates, numbers with their kind and raw text,
// and where each value ends in the input, so that readers of records can apply their own rules
// and name a position. The tree points into the input, which must outlive it; it holds at most
// 8 bytes for every value, plus 8 for each container and each text with escapes, and the
// unescaped form of such texts.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murla::json {

enum class Type : std::uint8_t {
    Null,
    False,
    True,
    Unsigned,  // an integer from 0 to 2^64-1
    Negative,  // an integer from -2^63 to -1
    Float,     // a fraction, an exponent, or an integer beyond 64 bits
    String,
    Array,
    Object,
};

// A failure of reading, with the byte offset at which the reader stood when it has one.
struct ReadError {
    std::string message;
    std::optional<std::size_t> offset;
};

// "{message} at line {l} column {c}" when the error has an offset, else the message alone.
// Lines count from 1; the column counts the bytes of that line up to the offset.
std::string describe(const ReadError& error, std::string_view input);

class Document;

// A reference to one value of a document.
class Value {
public:
    Value(const Document* doc, std::uint32_t index) : doc_(doc), index_(index) {}

    Type type() const;
    bool is_null() const { return type() == Type::Null; }
    // Byte offset just past the value's last byte in the input.
    std::size_t end() const;

    std::uint64_t as_unsigned() const;   // Type::Unsigned
    std::int64_t as_negative() const;    // Type::Negative
    std::string_view raw_number() const; // Unsigned, Negative, Float: the number as written
    std::string_view text() const;       // String: the unescaped text

    // Arrays and objects: how many elements or members.
    std::uint32_t size() const;
    // The member name when this value stands in an object, else empty.
    std::string_view key() const;

    // Iterates the elements of an array or the members of an object.
    class Iterator {
    public:
        Iterator(const Document* doc, std::uint32_t index) : doc_(doc), index_(index) {}
        Value operator*() const { return Value(doc_, index_); }
        Iterator& operator++();
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        const Document* doc_;
        std::uint32_t index_;
    };
    Iterator begin() const;
    Iterator end_children() const;
    struct Children {
        Iterator b, e;
        Iterator begin() const { return b; }
        Iterator end() const { return e; }
    };
    Children children() const { return {begin(), end_children()}; }

    const Document& document() const { return *doc_; }
    std::uint32_t index() const { return index_; }

    // How the value is named in messages: null, boolean `true`, integer `5`, floating point `1.5`,
    // string "x", sequence, map.
    std::string describe_kind() const;

private:
    const Document* doc_;
    std::uint32_t index_;
};

// Limits of one reading.
struct ParseOptions {
    // Arrays and objects nested in one another, the outermost included.
    std::uint32_t max_depth = 127;
};

class Document {
public:
    // Reads exactly one JSON value, with white space (space, tab, line feed, carriage return)
    // around it, from the whole input. A UTF-8 byte-order mark, any other byte after the value
    // (a NUL included), or too deep a nesting fails.
    static std::optional<Document> parse(std::string_view input, ReadError& error, ParseOptions options = {});

    Value root() const { return Value(this, 0); }
    std::string_view input() const { return input_; }

    // One value in 8 bytes: where its first token starts (its key when it stands in an object,
    // else the value itself) and what it is. Everything else is read again from the input when
    // asked, so that a line of tiny values costs little more than the line. Extra nodes follow
    // when needed, in this order: an escaped key's unescaped text, then a container's size and
    // end, or an escaped string's unescaped text.
    // An extra node holds two numbers in the same fields: for a container the nodes in its
    // subtree and the offset just past it; for an escaped text its offset in storage and length.
    struct Node {
        std::uint32_t offset = 0;
        std::uint32_t bits = 0;  // type, flags, and for containers their element count
    };

    static constexpr std::uint32_t type_mask = 0xF;
    static constexpr std::uint32_t keyed = 0x10;        // the value stands in an object
    static constexpr std::uint32_t key_escaped = 0x20;  // its key's text is in storage
    static constexpr std::uint32_t text_escaped = 0x40; // its string's text is in storage
    static constexpr std::uint32_t count_shift = 8;
    static constexpr std::uint32_t count_saturated = 0xFFFFFF;  // counted again when asked

    const Node& node(std::uint32_t index) const { return chunks_[index >> chunk_bits][index & chunk_mask]; }

    // Where the value itself starts, past its key and the colon.
    std::size_t value_start(std::uint32_t index) const;
    // How many nodes the value takes, its subtree and extra nodes included.
    std::uint32_t span(std::uint32_t index) const;
    // The index of the container's or escaped string's own extra node.
    std::uint32_t own_extra(std::uint32_t index) const { return index + 1 + ((node(index).bits & key_escaped) ? 1 : 0); }
    std::string_view stored(std::uint32_t extra) const {
        return std::string_view(storage_).substr(node(extra).offset, node(extra).bits);
    }

private:
    friend class Builder;
    // Nodes are kept in fixed chunks, so a growing document never copies what it holds.
    static constexpr std::uint32_t chunk_bits = 10;
    static constexpr std::uint32_t chunk_mask = (1u << chunk_bits) - 1;
    Node& node_at(std::uint32_t index) { return chunks_[index >> chunk_bits][index & chunk_mask]; }
    std::uint32_t push(Node node);

    std::string_view input_;
    std::vector<std::unique_ptr<Node[]>> chunks_;
    std::uint32_t count_ = 0;
    std::string storage_;  // unescaped strings and names that differ from their input bytes
};

}  // namespace murla::json
