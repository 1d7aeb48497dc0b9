#pragma once
// The notification-area icon, drawn in memory for one status light: three grey ellipses stacked
// on the left, and at the lower right a round badge in the light's colour with a white mark that
// tells the lights apart without colour, cut out of the stack by a transparent ring.

#include <cstdint>

#include "glyph/colours.h"
#include "glyph/image.h"
#include "status/light.h"

namespace murla::glyph {

inline constexpr std::uint32_t app_icon_size = 64;

// The 64 x 64 picture for `light` (16,384 bytes).
RgbaImage paint_app_icon(status::Light light);

// Composites an anti-aliased filled ellipse, centre (cx, cy), radii rx across and ry down, onto
// `image`. The coverage of a pixel is 0.5 - (sqrt(u^2 + v^2) - 1) * min(rx, ry), clamped to 0...1,
// with u and v its centre's offsets in radii.
void draw_aa_ellipse(RgbaImage& image, float cx, float cy, float rx, float ry, Rgb colour);

// Composites an anti-aliased white rectangle, left top corner (x, y), onto `image`; a pixel's
// coverage is the part of it inside the rectangle.
void draw_aa_rect(RgbaImage& image, float x, float y, float w, float h);

}  // namespace murla::glyph
