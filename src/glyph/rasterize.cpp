#include "glyph/rasterize.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include "glyph/glyph_math.h"

namespace murla::glyph {
namespace {

constexpr float no_distance = std::numeric_limits<float>::max();

// The pixels whose centres may lie within `reach` units of the box [x0, x1] x [y0, y1]: a shape
// changes no pixel outside, since there its coverage 0.5 - d * s is not above 0. The reach has
// room to spare for rounding; the pixels inside are computed exactly all the same.
struct PixelBox {
    std::uint32_t x_begin = 0, x_end = 0, y_begin = 0, y_end = 0;  // half-open

    bool empty() const { return x_begin >= x_end || y_begin >= y_end; }
};

// Pixel i's centre is at (i + 0.5) / s units: the first pixel at or past `unit`, rounded down.
std::uint32_t first_pixel(float unit, float s, std::uint32_t n) {
    const float pixel = std::floor(unit * s - 0.5f);
    if (!(pixel < static_cast<float>(n))) return n;
    return pixel > 0.0f ? static_cast<std::uint32_t>(pixel) : 0;
}

// One past the last pixel at or before `unit`.
std::uint32_t end_pixel(float unit, float s, std::uint32_t n) {
    const float pixel = std::floor(unit * s - 0.5f) + 1.0f;
    if (!(pixel > 0.0f)) return 0;
    if (pixel >= static_cast<float>(n)) return n;
    return static_cast<std::uint32_t>(pixel);
}

PixelBox pixels_near(float x0, float y0, float x1, float y1, float reach, float s, std::uint32_t n) {
    if (!(reach > 0.0f)) return {};
    return {first_pixel(x0 - reach, s, n), end_pixel(x1 + reach, s, n), first_pixel(y0 - reach, s, n),
            end_pixel(y1 + reach, s, n)};
}

// The coverage of one shape at `distance` from its outline.
float coverage(float distance, float s) { return clamp01(0.5f - distance * s); }

// How far from its outline a shape can still cover a pixel, in units, with room to spare.
float reach_beyond(float outline, float s) { return outline + 0.5f / s + 0.05f; }

struct Canvas {
    std::uint32_t n;
    float s;
    std::vector<float> cover;  // the largest coverage so far, per pixel

    float centre(std::uint32_t i) const { return (static_cast<float>(i) + 0.5f) / s; }
    void offer(std::uint32_t x, std::uint32_t y, float c) {
        float& best = cover[std::size_t{n} * y + x];
        best = std::max(best, c);
    }
};

void draw(Canvas& canvas, const Disc& disc) {
    const PixelBox box = pixels_near(disc.centre.x, disc.centre.y, disc.centre.x, disc.centre.y,
                                     reach_beyond(disc.radius, canvas.s), canvas.s, canvas.n);
    for (std::uint32_t y = box.y_begin; y < box.y_end; ++y) {
        const float py = canvas.centre(y);
        for (std::uint32_t x = box.x_begin; x < box.x_end; ++x) {
            const float dx = canvas.centre(x) - disc.centre.x;
            const float dy = py - disc.centre.y;
            canvas.offer(x, y, coverage(std::sqrt(dx * dx + dy * dy) - disc.radius, canvas.s));
        }
    }
}

// The polyline's distance is the smallest distance to any of its segments. Each segment visits
// only the pixels it can reach and keeps the smallest squared distance there; the root of the
// smallest square is the smallest root, so the result equals taking every root.
void draw(Canvas& canvas, const Polyline& line, std::vector<float>& nearest) {
    if (line.points.size() < 2) return;  // its distance is the largest float: no coverage anywhere
    const float half = line.width / 2.0f;
    const float reach = reach_beyond(half, canvas.s);

    float x0 = line.points[0].x, x1 = x0, y0 = line.points[0].y, y1 = y0;
    for (const GridPoint& p : line.points) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    const PixelBox whole = pixels_near(x0, y0, x1, y1, reach, canvas.s, canvas.n);
    if (whole.empty()) return;
    const std::uint32_t stride = whole.x_end - whole.x_begin;
    nearest.assign(std::size_t{stride} * (whole.y_end - whole.y_begin), no_distance);

    for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
        const GridPoint a = line.points[i];
        const GridPoint b = line.points[i + 1];
        const float ex = b.x - a.x;
        const float ey = b.y - a.y;
        const float length2 = ex * ex + ey * ey;
        const PixelBox box = pixels_near(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                                         std::max(a.y, b.y), reach, canvas.s, canvas.n);
        if (box.empty()) continue;
        const bool has_length = length2 > 0.0f;
        for (std::uint32_t y = box.y_begin; y < box.y_end; ++y) {
            const float py = canvas.centre(y);
            const float ay = py - a.y;
            float* row = nearest.data() + std::size_t{stride} * (y - whole.y_begin) + (box.x_begin - whole.x_begin);
            const std::uint32_t width = box.x_end - box.x_begin;
            for (std::uint32_t i = 0; i < width; ++i) {
                const float ax = canvas.centre(box.x_begin + i) - a.x;
                const float t = has_length ? std::min(std::max((ax * ex + ay * ey) / length2, 0.0f), 1.0f) : 0.0f;
                const float qx = ax - t * ex;
                const float qy = ay - t * ey;
                row[i] = std::min(row[i], qx * qx + qy * qy);
            }
        }
    }

    for (std::uint32_t y = whole.y_begin; y < whole.y_end; ++y) {
        const float* row = nearest.data() + std::size_t{stride} * (y - whole.y_begin);
        for (std::uint32_t x = whole.x_begin; x < whole.x_end; ++x) {
            const float squared = row[x - whole.x_begin];
            if (squared == no_distance) continue;
            canvas.offer(x, y, coverage(std::sqrt(squared) - half, canvas.s));
        }
    }
}

}  // namespace

RgbaImage rasterize_shapes(const std::vector<GlyphShape>& shapes, Rgb colour, std::uint32_t n) {
    RgbaImage image = RgbaImage::transparent(n, n);
    if (n == 0) return image;
    Canvas canvas{n, static_cast<float>(n) * 0.0625f, std::vector<float>(std::size_t{n} * n, 0.0f)};
    std::vector<float> nearest;
    for (const GlyphShape& shape : shapes) {
        if (const auto* disc = std::get_if<Disc>(&shape)) {
            draw(canvas, *disc);
        } else {
            draw(canvas, std::get<Polyline>(shape), nearest);
        }
    }
    for (std::size_t i = 0; i < canvas.cover.size(); ++i) {
        const float m = canvas.cover[i];
        if (m > 0.0f) {
            std::uint8_t* pixel = image.bytes.data() + i * 4;
            pixel[0] = colour.red;
            pixel[1] = colour.green;
            pixel[2] = colour.blue;
            pixel[3] = round_to_byte(m * 255.0f);
        }
    }
    return image;
}

void sample_arc_points(std::vector<GridPoint>& points, GridPoint centre, float radius, float start, float end,
                       std::uint32_t steps) {
    for (std::uint32_t i = 0; i <= steps; ++i) {
        const float turned = steps == 0 ? 0.0f : (end - start) * static_cast<float>(i) / static_cast<float>(steps);
        const float theta = (start + turned) * radians_per_degree;
        points.push_back({centre.x + radius * std::cos(theta), centre.y + radius * std::sin(theta)});
    }
}

}  // namespace murla::glyph
