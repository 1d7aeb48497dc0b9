#pragma once
// Small UTF-8 helpers. Texts in the tray are UTF-8; counts for people are counts of Unicode
// scalar values, never bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace murla::utf8 {

inline constexpr char32_t replacement = U'\uFFFD';

// Decodes the scalar value at text[pos] and advances pos past it. An ill-formed sequence yields
// U+FFFD and advances by one byte, so every input is consumed.
char32_t next(std::string_view text, std::size_t& pos);

bool is_valid(std::string_view text);

// The text with every ill-formed sequence replaced by U+FFFD.
std::string make_valid(std::string_view text);

void append(std::string& out, char32_t c);

std::size_t count_scalars(std::string_view text);

// Whether the text holds more than `max_scalars` scalar values. Looks at no byte when the text's size
// alone decides (a scalar value takes one to four bytes).
bool longer_than(std::string_view text, std::size_t max_scalars);

// At most `max_scalars` scalar values from the start of the text, made valid, with "…" after
// them when the text is longer: how a message quotes input that may be of any size.
std::string cut(std::string_view text, std::size_t max_scalars);

// How many scalar values of input a message quotes at most.
inline constexpr std::size_t quoted_input_limit = 80;

}  // namespace murla::utf8
