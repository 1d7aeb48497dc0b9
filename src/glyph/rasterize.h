#pragma once
// The rasteriser of the menu's small pictures. A picture is a few shapes on a grid of 16 x 16
// units (origin at the left top, x to the right, y down) drawn into n x n pixels in one colour
// with anti-aliased edges: each pixel takes the largest coverage of all shapes as its alpha and
// the colour bytes as they are (shapes are not composited on each other).

#include <cstdint>
#include <variant>
#include <vector>

#include "glyph/colours.h"
#include "glyph/image.h"

namespace murla::glyph {

// The grid's side in units.
inline constexpr float glyph_grid = 16.0f;

struct GridPoint {
    float x = 0.0f;
    float y = 0.0f;

    bool operator==(const GridPoint&) const = default;
};

struct Disc {
    GridPoint centre;
    float radius = 0.0f;
};

// Segments from each point to the next, stroked `width` wide with round ends. There is no closing
// segment: a closed outline repeats its first point at the end. Fewer than two points draw
// nothing; a segment whose ends coincide is a disc of half the width.
struct Polyline {
    std::vector<GridPoint> points;
    float width = 0.0f;
};

using GlyphShape = std::variant<Disc, Polyline>;

// The n x n picture of `shapes` in `colour` (n * n * 4 bytes; n = 0 gives none). A shape's coverage
// of a pixel is 0.5 - d * s clamped to 0...1, where s = n / 16 pixels a unit and d is the distance
// in units of the pixel's centre from the shape's outline (negative inside): a soft edge one pixel
// wide at any size. Alpha = round(255 * the largest coverage); pixels with none stay (0, 0, 0, 0).
RgbaImage rasterize_shapes(const std::vector<GlyphShape>& shapes, Rgb colour, std::uint32_t n);

// Appends steps + 1 points of the circular arc around `centre` from angle `start` to `end`, both
// ends included. Angles are in degrees from +x toward +y (clockwise on screen). Zero steps give
// the start point alone.
void sample_arc_points(std::vector<GridPoint>& points, GridPoint centre, float radius, float start, float end,
                       std::uint32_t steps);

}  // namespace murla::glyph
