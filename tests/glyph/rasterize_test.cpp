/*
 * Checks rasterize_shapes against a brute-force rasteriser that tests every pixel against every
 * shape, for every menu glyph and for random shapes, so the two must match byte for byte. Further
 * tests pin the edge cases: size zero, polylines too short to draw, segments whose ends meet,
 * coverage taken as a maximum rather than composited, and how sample_arc_points appends points
 * along an arc.
 */
#include "glyph/rasterize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "glyph/menu_glyph.h"

namespace murla::glyph {
namespace {

// Each channel has its own value, so a pixel written with swapped or missing channels would fail
// the colour checks.
constexpr Rgb ink{10, 20, 30};

// Byte 3 of each RGBA pixel is its alpha.
int alpha_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) { return image.pixel(x, y)[3]; }

// The rasteriser exactly as the pictures are defined: every pixel against every segment of every
// shape. The library visits only the pixels a segment can reach; the two must agree byte for byte.
RgbaImage rasterize_literally(const std::vector<GlyphShape>& shapes, Rgb colour, std::uint32_t n) {
    RgbaImage image = RgbaImage::transparent(n, n);
    // Pixels per grid unit, for a grid 16 units across: n = 32 gives s = 2, and n = 0 gives s = 0,
    // though then no pixel is visited.
    const float s = static_cast<float>(n) * 0.0625f;
    for (std::uint32_t y = 0; y < n; ++y) {
        for (std::uint32_t x = 0; x < n; ++x) {
            // The pixel's centre in grid units: at n = 32, pixel 0 is at 0.25 and pixel 31 at
            // 15.75.
            const float px = (static_cast<float>(x) + 0.5f) / s;
            const float py = (static_cast<float>(y) + 0.5f) / s;
            float m = 0.0f;
            for (const GlyphShape& shape : shapes) {
                float d = 0.0f;
                if (const auto* disc = std::get_if<Disc>(&shape)) {
                    const float dx = px - disc->centre.x;
                    const float dy = py - disc->centre.y;
                    // Signed distance to the outline: negative inside the disc, zero on the edge.
                    d = std::sqrt(dx * dx + dy * dy) - disc->radius;
                } else {
                    const Polyline& line = std::get<Polyline>(shape);
                    if (line.points.size() < 2) {
                        // The largest finite float, so 0.5 - d * s lands far below zero or at
                        // minus infinity for any scale, and the shape adds no coverage.
                        d = 3.4028235e38f;
                    } else {
                        float best = std::numeric_limits<float>::infinity();
                        for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
                            const GridPoint a = line.points[i];
                            const float ex = line.points[i + 1].x - a.x;
                            const float ey = line.points[i + 1].y - a.y;
                            const float length2 = ex * ex + ey * ey;
                            // t is where the pixel projects onto the segment, clamped to its ends;
                            // a zero-length segment takes t = 0, so the distance is to its one
                            // point and the segment draws like a disc.
                            const float t =
                                length2 > 0.0f ? std::clamp(((px - a.x) * ex + (py - a.y) * ey) / length2, 0.0f, 1.0f)
                                               : 0.0f;
                            const float qx = px - a.x - t * ex;
                            const float qy = py - a.y - t * ey;
                            best = std::min(best, std::sqrt(qx * qx + qy * qy));
                        }
                        // Distance to the stroke's edge: the distance to the centre line less half
                        // the width.
                        d = best - line.width / 2.0f;
                    }
                }
                // Coverage ramps linearly over one pixel across the outline, 0.5 exactly on it,
                // and the largest value over all shapes wins.
                m = std::max(m, std::clamp(0.5f - d * s, 0.0f, 1.0f));
            }
            // Pixels no shape reaches are left exactly as transparent() made them, colour bytes
            // included.
            if (m > 0.0f) {
                std::uint8_t* pixel = image.pixel(x, y);
                pixel[0] = colour.red;
                pixel[1] = colour.green;
                pixel[2] = colour.blue;
                // Half coverage gives 0.5 * 255 = 127.5, which std::round takes up to 128.
                pixel[3] = static_cast<std::uint8_t>(std::clamp(std::round(m * 255.0f), 0.0f, 255.0f));
            }
        }
    }
    return image;
}

// Every size from 0 to 48 and one larger odd size, 97, for each glyph.
TEST(RasterizeShapes, AgreesWithTheLiteralDefinitionForEverySymbolAtEverySize) {
    for (MenuGlyph glyph : all_menu_glyphs) {
        const std::vector<GlyphShape> shapes = menu_glyph_shapes(glyph);
        for (std::uint32_t n = 0; n <= 48; ++n) {
            ASSERT_EQ(rasterize_shapes(shapes, ink, n), rasterize_literally(shapes, ink, n))
                << menu_glyph_name(glyph) << " at " << n;
        }
        ASSERT_EQ(rasterize_shapes(shapes, ink, 97), rasterize_literally(shapes, ink, 97)) << menu_glyph_name(glyph);
    }
}

TEST(RasterizeShapes, AgreesWithTheLiteralDefinitionForRandomShapes) {
    // A fixed seed makes every failing round repeatable.
    std::mt19937 random(20261214);
    // Positions run past both ends of the 0–16 grid, so shapes get cut at the image edges and some
    // miss it entirely.
    std::uniform_real_distribution<float> place(-4.0f, 20.0f);
    std::uniform_real_distribution<float> size(0.0f, 5.0f);
    std::uniform_int_distribution<int> count(0, 5);
    for (int round = 0; round < 400; ++round) {
        std::vector<GlyphShape> shapes;
        const int shape_count = count(random);
        for (int i = 0; i < shape_count; ++i) {
            // count gives 0 to 5, so about one shape in six is a disc; polylines get 0 to 5
            // points, which includes the empty and one-point cases that draw nothing.
            if (count(random) == 0) {
                const Disc disc{{place(random), place(random)}, size(random)};
                shapes.emplace_back(std::in_place_type<Disc>, disc);
            } else {
                Polyline line{{}, size(random)};
                const int points = count(random);
                for (int p = 0; p < points; ++p) line.points.push_back({place(random), place(random)});
                // Every seventh round, a two-point polyline gets both ends on one spot: a
                // zero-length segment.
                if (points == 2 && round % 7 == 0) line.points[1] = line.points[0];
                shapes.emplace_back(std::in_place_type<Polyline>, std::move(line));
            }
        }
        // Sizes 1 to 40, cycling with the round.
        const std::uint32_t n = static_cast<std::uint32_t>(1 + round % 40);
        ASSERT_EQ(rasterize_shapes(shapes, ink, n), rasterize_literally(shapes, ink, n)) << "round " << round;
    }
}

TEST(RasterizeShapes, SizeZeroGivesNoBytes) {
    const RgbaImage image = rasterize_shapes({Disc{{8.0f, 8.0f}, 3.5f}}, ink, 0);
    EXPECT_EQ(image.width, 0u);
    EXPECT_EQ(image.height, 0u);
    EXPECT_TRUE(image.bytes.empty());
}

TEST(RasterizeShapes, PolylinesOfFewerThanTwoPointsDrawNothing) {
    const RgbaImage blank = RgbaImage::transparent(16, 16);
    EXPECT_EQ(rasterize_shapes({Polyline{{}, 3.0f}}, ink, 16), blank);
    EXPECT_EQ(rasterize_shapes({Polyline{{{8.0f, 8.0f}}, 3.0f}}, ink, 16), blank);
    const RgbaImage disc = rasterize_shapes({Disc{{8.0f, 8.0f}, 3.5f}}, ink, 16);
    // A one-point polyline adds nothing even at width 30, so the picture is just the disc's.
    EXPECT_EQ(rasterize_shapes({Polyline{{{8.0f, 8.0f}}, 30.0f}, Disc{{8.0f, 8.0f}, 3.5f}}, ink, 16), disc);
}

TEST(RasterizeShapes, ASegmentWhoseEndsMeetIsADiscOfHalfTheWidth) {
    for (const GridPoint p : {GridPoint{8.0f, 8.0f}, GridPoint{3.3f, 11.7f}, GridPoint{0.0f, 15.9f}}) {
        // Width 5 matches radius 2.5 at size 16, and width 3 matches radius 1.5 at size 32,
        // repeated points included; the last point sits close to the bottom edge.
        EXPECT_EQ(rasterize_shapes({Polyline{{p, p}, 5.0f}}, ink, 16), rasterize_shapes({Disc{p, 2.5f}}, ink, 16));
        EXPECT_EQ(rasterize_shapes({Polyline{{p, p, p}, 3.0f}}, ink, 32), rasterize_shapes({Disc{p, 1.5f}}, ink, 32));
    }
}

TEST(RasterizeShapes, TakesTheLargestCoverageAndSetsTheColourWithoutCompositing) {
    // Two discs whose outlines both pass through the centre of pixel (8, 8): each covers it by
    // half, and half is what it gets (composited it would be 0.75).
    const Disc left{{5.5f, 8.5f}, 3.0f};
    const Disc right{{11.5f, 8.5f}, 3.0f};
    const RgbaImage both = rasterize_shapes({left, right}, ink, 16);
    // At n = 16 the centre of pixel (8, 8) is (8.5, 8.5), exactly 3 from each disc's centre, so
    // each gives 0.5 and the alpha is 128.
    EXPECT_EQ(alpha_at(both, 8, 8), 128);
    // A duplicate shape changes nothing, as only the maximum counts.
    EXPECT_EQ(rasterize_shapes({left, left}, ink, 16), rasterize_shapes({left}, ink, 16));
    // Transparent pixels keep zero colour; every drawn pixel carries exactly the ink.
    for (std::size_t i = 0; i < both.bytes.size(); i += 4) {
        if (both.bytes[i + 3] == 0) {
            EXPECT_EQ(both.bytes[i] | both.bytes[i + 1] | both.bytes[i + 2], 0) << i / 4;
        } else {
            EXPECT_EQ(both.bytes[i], ink.red);
            EXPECT_EQ(both.bytes[i + 1], ink.green);
            EXPECT_EQ(both.bytes[i + 2], ink.blue);
        }
    }
}

TEST(SampleArcPoints, AppendsStepsPlusOnePointsFromStartToEnd) {
    std::vector<GridPoint> points{{1.0f, 2.0f}};
    // 0 to 90 degrees in 4 steps appends 5 points after the one already there, the first at angle
    // 0: (8 + 2, 8).
    sample_arc_points(points, {8.0f, 8.0f}, 2.0f, 0.0f, 90.0f, 4);
    ASSERT_EQ(points.size(), 6u);
    EXPECT_EQ(points[0], (GridPoint{1.0f, 2.0f}));
    EXPECT_EQ(points[1], (GridPoint{10.0f, 8.0f}));
    EXPECT_NEAR(points[5].x, 8.0f, 1e-6f);
    EXPECT_FLOAT_EQ(points[5].y, 10.0f);  // growing angles turn toward +y
    // Step 2 of 4 is 45 degrees; 0.017453292 converts degrees to radians.
    EXPECT_FLOAT_EQ(points[3].x, 8.0f + 2.0f * std::cos(45.0f * 0.017453292f));
    for (std::size_t i = 1; i < points.size(); ++i) {
        EXPECT_NEAR(std::hypot(points[i].x - 8.0f, points[i].y - 8.0f), 2.0f, 1e-5f);
    }

    std::vector<GridPoint> backwards;
    // A falling angle turns toward −y: at −90 degrees the point is (0, −1).
    sample_arc_points(backwards, {0.0f, 0.0f}, 1.0f, 0.0f, -90.0f, 1);
    ASSERT_EQ(backwards.size(), 2u);
    EXPECT_FLOAT_EQ(backwards[1].y, -1.0f);

    std::vector<GridPoint> start_only;
    // With zero steps only the start point is appended: 180 degrees on radius 2 about (8, 8) gives
    // x = 6.
    sample_arc_points(start_only, {8.0f, 8.0f}, 2.0f, 180.0f, 270.0f, 0);
    ASSERT_EQ(start_only.size(), 1u);
    EXPECT_FLOAT_EQ(start_only[0].x, 6.0f);
}

}  // namespace
}  // namespace murla::glyph
