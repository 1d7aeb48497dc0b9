#include "glyph/app_icon.h"

#include <algorithm>
#include <cmath>

#include "glyph/glyph_math.h"

namespace murla::glyph {
namespace {

constexpr Rgb stack_grey{138, 147, 153};  // #8a9399
constexpr Rgb white{255, 255, 255};

// The badge and the ring around it share a centre.
constexpr float badge_x = 50.0f;
constexpr float badge_y = 47.0f;
constexpr float badge_radius = 13.0f;
constexpr float ring_radius = 15.5f;

// The pixels of `size` whose centres lie between `low` and `high`, with two pixels of slack on
// each side: a shape that cannot reach a pixel leaves it as it is, so visiting only these changes
// nothing.
struct Span {
    std::uint32_t begin = 0, end = 0;
};

Span pixels_between(float low, float high, std::uint32_t size) {
    Span span;
    const float first = std::floor(low) - 2.0f;
    const float last = std::ceil(high) + 2.0f;
    if (!(last > 0.0f) || !(first < static_cast<float>(size))) return span;
    span.begin = first > 0.0f ? static_cast<std::uint32_t>(first) : 0;
    span.end = last < static_cast<float>(size) ? static_cast<std::uint32_t>(last) : size;
    return span;
}

// Paints `colour` with coverage c (0 < c <= 1) over the straight-alpha pixel below it. Written in
// exactly this order in single precision: pixels on a tie depend on it.
void composite(std::uint8_t* pixel, Rgb colour, float c) {
    const float da = static_cast<float>(pixel[3]) / 255.0f;
    const float out = c + da * (1.0f - c);
    const float k = std::max(out, 0.000001f);
    const auto blend = [&](std::uint8_t below, std::uint8_t above) {
        return round_to_byte((static_cast<float>(below) * da * (1.0f - c) + static_cast<float>(above) * c) / k);
    };
    pixel[0] = blend(pixel[0], colour.red);
    pixel[1] = blend(pixel[1], colour.green);
    pixel[2] = blend(pixel[2], colour.blue);
    pixel[3] = round_to_byte(255.0f * out);
}

// Everything within 15 units of the badge's centre becomes transparent, with a soft edge one unit
// wide out to 16. Only the alpha changes (cut toward zero); the colour bytes stay.
void cut_ring(RgbaImage& image) {
    const float reach = ring_radius + 0.5f;
    const Span rows = pixels_between(badge_y - reach, badge_y + reach, image.height);
    const Span columns = pixels_between(badge_x - reach, badge_x + reach, image.width);
    for (std::uint32_t y = rows.begin; y < rows.end; ++y) {
        for (std::uint32_t x = columns.begin; x < columns.end; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - badge_x;
            const float dy = static_cast<float>(y) + 0.5f - badge_y;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float c = clamp01(ring_radius - d + 0.5f);
            if (c > 0.0f) {
                std::uint8_t* pixel = image.pixel(x, y);
                const float alpha = std::clamp((1.0f - c) * static_cast<float>(pixel[3]), 0.0f, 255.0f);
                pixel[3] = static_cast<std::uint8_t>(alpha);
            }
        }
    }
}

void draw_white_mark(RgbaImage& image, status::Light light) {
    switch (light) {
        case status::Light::Synced:
        case status::Light::Waiting: return;
        case status::Light::Syncing:  // a disc
            draw_aa_ellipse(image, badge_x, badge_y, 4.5f, 4.5f, white);
            return;
        case status::Light::Paused:  // two bars
            draw_aa_rect(image, 44.0f, 40.5f, 4.0f, 13.0f);
            draw_aa_rect(image, 52.0f, 40.5f, 4.0f, 13.0f);
            return;
        case status::Light::Error:  // an exclamation mark
            draw_aa_rect(image, 48.0f, 39.0f, 4.0f, 10.0f);
            draw_aa_rect(image, 48.0f, 51.0f, 4.0f, 4.0f);
            return;
        case status::Light::NotRunning:  // a minus bar
            draw_aa_rect(image, 43.0f, 45.0f, 14.0f, 4.0f);
            return;
    }
}

}  // namespace

void draw_aa_ellipse(RgbaImage& image, float cx, float cy, float rx, float ry, Rgb colour) {
    const float m = std::min(rx, ry);
    // The coverage is above 0 only within 1 + 0.5 / m radii of the centre.
    const float reach = 1.0f + 0.5f / m;
    const bool bounded = m > 0.0f;
    const Span rows = bounded ? pixels_between(cy - ry * reach, cy + ry * reach, image.height) : Span{0, image.height};
    const Span columns = bounded ? pixels_between(cx - rx * reach, cx + rx * reach, image.width) : Span{0, image.width};
    for (std::uint32_t y = rows.begin; y < rows.end; ++y) {
        for (std::uint32_t x = columns.begin; x < columns.end; ++x) {
            const float u = (static_cast<float>(x) + 0.5f - cx) / rx;
            const float v = (static_cast<float>(y) + 0.5f - cy) / ry;
            const float c = clamp01(0.5f - (std::sqrt(u * u + v * v) - 1.0f) * m);
            if (c > 0.0f) composite(image.pixel(x, y), colour, c);
        }
    }
}

void draw_aa_rect(RgbaImage& image, float x0, float y0, float w, float h) {
    const Span rows = pixels_between(y0, y0 + h, image.height);
    const Span columns = pixels_between(x0, x0 + w, image.width);
    for (std::uint32_t y = rows.begin; y < rows.end; ++y) {
        const float fy = static_cast<float>(y);
        const float cy = clamp01(std::min(fy + 1.0f, y0 + h) - std::max(fy, y0));
        for (std::uint32_t x = columns.begin; x < columns.end; ++x) {
            const float fx = static_cast<float>(x);
            const float cx = clamp01(std::min(fx + 1.0f, x0 + w) - std::max(fx, x0));
            const float c = cx * cy;
            if (c > 0.0f) composite(image.pixel(x, y), white, c);
        }
    }
}

RgbaImage paint_app_icon(status::Light light) {
    RgbaImage image = RgbaImage::transparent(app_icon_size, app_icon_size);
    draw_aa_ellipse(image, 28.0f, 51.0f, 24.0f, 9.5f, stack_grey);
    draw_aa_ellipse(image, 29.0f, 33.5f, 17.0f, 8.0f, stack_grey);
    draw_aa_ellipse(image, 27.5f, 17.5f, 10.5f, 7.0f, stack_grey);
    cut_ring(image);
    draw_aa_ellipse(image, badge_x, badge_y, badge_radius, badge_radius, light_colour(light));
    draw_white_mark(image, light);
    return image;
}

}  // namespace murla::glyph
