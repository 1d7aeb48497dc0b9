#pragma once
// Counts the bytes the program holds on the heap, so a benchmark can report the peak extra
// memory of one operation.

#include <cstddef>

namespace murla::bench {

// Starts a new measurement from what is held now.
void reset_peak();
// The most bytes held above the level at reset_peak().
std::size_t peak_since_reset();

}  // namespace murla::bench
