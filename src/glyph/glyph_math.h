#pragma once

// Small numeric helpers the drawing code shares.

#include <algorithm>

namespace murla::glyph {

// pi / 180 in single precision.
inline constexpr float radians_per_degree = 0.017453292f;

inline float clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

}  // namespace murla::glyph
