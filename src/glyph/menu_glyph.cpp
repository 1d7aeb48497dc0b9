/*
 * Builds each menu symbol as shapes on a grid centred at (8, 8), then draws them at size n in one
 * colour. A shape is a polyline with a stroke width, an arc sampled into polyline points, or a
 * disc. menu_glyph_shapes picks the set for a glyph and draw_menu_glyph passes it to
 * rasterize_shapes. draw_light_dot does the same with one disc in the light's colour.
 */
#include "glyph/menu_glyph.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "glyph/glyph_math.h"

namespace murla::glyph {
namespace {

// The line width in grid units for every polyline except Pause's two bars, which use pause_stroke.
constexpr float stroke = 4.0f / 3.0f;
constexpr float pause_stroke = 2.4f;
constexpr GridPoint middle{8.0f, 8.0f};

Polyline line(std::initializer_list<GridPoint> points, float width = stroke) { return {points, width}; }

// The points of an arc, as a polyline of its own or to extend one.
std::vector<GridPoint> arc_points(GridPoint centre, float radius, float start, float end, std::uint32_t steps) {
    std::vector<GridPoint> points;
    sample_arc_points(points, centre, radius, start, end, steps);
    return points;
}

Polyline arc(GridPoint centre, float radius, float start, float end, std::uint32_t steps) {
    return {arc_points(centre, radius, start, end, steps), stroke};
}

void extend(std::vector<GridPoint>& points, const std::vector<GridPoint>& more) {
    points.insert(points.end(), more.begin(), more.end());
}

// The point at `degrees` and `radius` from the grid's centre.
GridPoint polar(float degrees, float radius) {
    // Angles grow clockwise on the picture, with y growing downward: window's top right corner
    // runs from -90 (up) to 0 (right).
    const float theta = degrees * radians_per_degree;
    return {middle.x + radius * std::cos(theta), middle.y + radius * std::sin(theta)};
}

std::vector<GlyphShape> gear() {
    Polyline teeth{{}, stroke};
    // Eight teeth, 45 degrees apart, of four points each. Each runs from the rim at radius 5.1 and
    // ±15 degrees out to the tip at 7.0 and ±9 degrees, and the 32 points join tooth to tooth.
    for (int j = 0; j < 8; ++j) {
        const float a = 45.0f * static_cast<float>(j);
        teeth.points.push_back(polar(a - 15.0f, 5.1f));
        teeth.points.push_back(polar(a - 9.0f, 7.0f));
        teeth.points.push_back(polar(a + 9.0f, 7.0f));
        teeth.points.push_back(polar(a + 15.0f, 5.1f));
    }
    // Repeating the first point closes the outline.
    teeth.points.push_back(teeth.points.front());
    return {std::move(teeth), arc(middle, 2.1f, 0.0f, 360.0f, 72)};
}

// A rounded rectangle: four quarter arcs, clockwise from the top right corner, closed.
std::vector<GlyphShape> window() {
    Polyline frame{{}, stroke};
    // The corner centres sit 1.6 in from the frame's edges, so the frame spans 1.5 to 14.5 across,
    // the same ends as the bar line.
    extend(frame.points, arc_points({12.9f, 4.1f}, 1.6f, -90.0f, 0.0f, 18));
    extend(frame.points, arc_points({12.9f, 11.9f}, 1.6f, 0.0f, 90.0f, 18));
    extend(frame.points, arc_points({3.1f, 11.9f}, 1.6f, 90.0f, 180.0f, 18));
    extend(frame.points, arc_points({3.1f, 4.1f}, 1.6f, 180.0f, 270.0f, 18));
    frame.points.push_back(frame.points.front());
    return {std::move(frame), line({{1.5f, 5.8f}, {14.5f, 5.8f}})};
}

std::vector<GlyphShape> turning_arrows() {
    // The arc ends at 315 degrees, about (12.24, 3.76), then runs straight on to the arrowhead's
    // corner. The lower half is this one turned about the middle: (x, y) becomes (16 - x, 16 - y).
    Polyline upper = arc(middle, 6.0f, 180.0f, 315.0f, 27);
    upper.points.push_back({14.0f, 5.4f});
    Polyline lower = arc(middle, 6.0f, 0.0f, 135.0f, 27);
    lower.points.push_back({2.0f, 10.6f});
    return {std::move(upper), line({{14.0f, 2.0f}, {14.0f, 5.4f}, {10.6f, 5.4f}}), std::move(lower),
            line({{5.4f, 10.6f}, {2.0f, 10.6f}, {2.0f, 14.0f}})};
}

}  // namespace

std::string_view menu_glyph_name(MenuGlyph glyph) {
    switch (glyph) {
        case MenuGlyph::Settings: return "settings";
        case MenuGlyph::Update: return "update";
        case MenuGlyph::Recent: return "recent";
        case MenuGlyph::Deleted: return "deleted";
        case MenuGlyph::Problems: return "problems";
        case MenuGlyph::Conflicts: return "conflicts";
        case MenuGlyph::Open: return "open";
        case MenuGlyph::Sync: return "sync";
        case MenuGlyph::Pause: return "pause";
        case MenuGlyph::Resume: return "resume";
        case MenuGlyph::Folder: return "folder";
        case MenuGlyph::Web: return "web";
        case MenuGlyph::Quit: break;
    }
    // Quit shares this return with any value outside the listed glyphs.
    return "quit";
}

std::vector<GlyphShape> menu_glyph_shapes(MenuGlyph glyph) {
    switch (glyph) {
        case MenuGlyph::Settings: return gear();
        case MenuGlyph::Update:
            return {arc(middle, 6.5f, 0.0f, 360.0f, 72), line({{8.0f, 4.6f}, {8.0f, 11.3f}}),
                    line({{5.2f, 8.6f}, {8.0f, 11.4f}, {10.8f, 8.6f}})};
        case MenuGlyph::Recent:
            return {arc(middle, 6.5f, 0.0f, 360.0f, 72), line({{8.0f, 4.4f}, {8.0f, 8.0f}, {10.6f, 9.5f}})};
        case MenuGlyph::Deleted:
            return {line({{2.0f, 4.0f}, {14.0f, 4.0f}}), line({{6.0f, 4.0f}, {6.0f, 2.0f}, {10.0f, 2.0f}, {10.0f, 4.0f}}),
                    line({{3.6f, 4.0f}, {4.4f, 14.0f}, {11.6f, 14.0f}, {12.4f, 4.0f}}),
                    line({{6.7f, 7.0f}, {6.7f, 11.0f}}), line({{9.3f, 7.0f}, {9.3f, 11.0f}})};
        case MenuGlyph::Problems:
            // The triangle repeats its first point to close. The disc is the dot below the bar.
            return {line({{8.0f, 1.8f}, {14.8f, 13.8f}, {1.2f, 13.8f}, {8.0f, 1.8f}}), line({{8.0f, 6.0f}, {8.0f, 9.4f}}),
                    Disc{{8.0f, 11.7f}, 0.85f}};
        case MenuGlyph::Conflicts:
            // The quarter arc runs from (12, 6), the bottom of the circle at (12, 4), to (6, 12),
            // the right edge of the circle at (4, 12). The branch therefore joins both circles.
            return {line({{4.0f, 2.0f}, {4.0f, 10.0f}}), arc({12.0f, 4.0f}, 2.0f, 0.0f, 360.0f, 72),
                    arc({4.0f, 12.0f}, 2.0f, 0.0f, 360.0f, 72), arc({6.0f, 6.0f}, 6.0f, 0.0f, 90.0f, 18)};
        case MenuGlyph::Open: return window();
        case MenuGlyph::Sync: return turning_arrows();
        case MenuGlyph::Pause:
            return {line({{5.5f, 3.5f}, {5.5f, 12.5f}}, pause_stroke), line({{10.5f, 3.5f}, {10.5f, 12.5f}}, pause_stroke)};
        case MenuGlyph::Resume: return {line({{4.5f, 2.5f}, {13.2f, 8.0f}, {4.5f, 13.5f}, {4.5f, 2.5f}})};
        case MenuGlyph::Folder:
            return {line({{1.5f, 2.5f}, {5.6f, 2.5f}, {7.2f, 4.5f}, {14.5f, 4.5f}, {14.5f, 13.5f}, {1.5f, 13.5f},
                          {1.5f, 2.5f}})};
        case MenuGlyph::Web:
            // The side arcs' angles put their ends 6.6 above and below the centre line (9.6 × sin
            // 43.43 is 6.6). That places them at about (8.03, 1.4) and (8.03, 14.6), on the
            // outline's top and bottom.
            return {arc(middle, 6.6f, 0.0f, 360.0f, 72), arc({15.0f, 8.0f}, 9.6f, 136.56747f, 223.43253f, 18),
                    arc({1.0f, 8.0f}, 9.6f, -43.43253f, 43.43253f, 18), line({{1.4f, 8.0f}, {14.6f, 8.0f}})};
        case MenuGlyph::Quit: break;
    }
    // The arc leaves the 90 degrees around straight up open, and the stroke from 1.5 down to 7.8
    // fills that gap.
    return {line({{8.0f, 1.5f}, {8.0f, 7.8f}}), arc({8.0f, 8.6f}, 6.0f, -45.0f, 225.0f, 54)};
}

RgbaImage draw_menu_glyph(MenuGlyph glyph, Rgb colour, std::uint32_t n) {
    return rasterize_shapes(menu_glyph_shapes(glyph), colour, n);
}

RgbaImage draw_light_dot(status::Light light, std::uint32_t n) {
    return rasterize_shapes({Disc{middle, 3.5f}}, light_colour(light), n);
}

}  // namespace murla::glyph
