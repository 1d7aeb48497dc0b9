#include "glyph/app_icon.h"

#include <algorithm>
#include <cmath>

namespace murla::glyph {
namespace {

constexpr Rgb stack_grey{138, 147, 153};  // #8a9399
constexpr Rgb white{255, 255, 255};

// The badge and the ring around it share a centre.
constexpr float badge_x = 50.0f;
constexpr float badge_y = 47.0f;
constexpr float badge_radius = 13.0f;
constexpr float ring_radius = 15.5f;

float clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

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
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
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
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const float u = (static_cast<float>(x) + 0.5f - cx) / rx;
            const float v = (static_cast<float>(y) + 0.5f - cy) / ry;
            const float c = clamp01(0.5f - (std::sqrt(u * u + v * v) - 1.0f) * m);
            if (c > 0.0f) composite(image.pixel(x, y), colour, c);
        }
    }
}

void draw_aa_rect(RgbaImage& image, float x0, float y0, float w, float h) {
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const float fy = static_cast<float>(y);
        const float cy = clamp01(std::min(fy + 1.0f, y0 + h) - std::max(fy, y0));
        for (std::uint32_t x = 0; x < image.width; ++x) {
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
