#include "glyph/app_icon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

namespace murla::glyph {
namespace {

using status::Light;
using Pixel = std::array<int, 4>;

Pixel at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = image.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

constexpr Pixel clear{0, 0, 0, 0};
constexpr Pixel white{255, 255, 255, 255};
constexpr Pixel grey{138, 147, 153, 255};

TEST(AppIcon, IsSixtyFourSquareAndTheSameOnEveryDraw) {
    for (Light light : all_lights) {
        const RgbaImage image = paint_app_icon(light);
        EXPECT_EQ(image.width, 64u);
        EXPECT_EQ(image.height, 64u);
        EXPECT_EQ(image.bytes.size(), 16384u);
        EXPECT_EQ(paint_app_icon(light), image);
    }
    EXPECT_NE(paint_app_icon(Light::Synced), paint_app_icon(Light::Waiting));
}

TEST(AppIcon, NamedPixelsOfEveryLight) {
    struct Case {
        Light light;
        Pixel centre;  // (50, 47): the badge, or the white mark on it
    };
    const Case cases[] = {
        {Light::Synced, {46, 157, 79, 255}},   {Light::Syncing, white},
        {Light::Waiting, {224, 160, 32, 255}}, {Light::Paused, {142, 142, 142, 255}},
        {Light::Error, white},                 {Light::NotRunning, white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.light));
        const RgbaImage image = paint_app_icon(c.light);
        EXPECT_EQ(at(image, 0, 0), clear);
        EXPECT_EQ(at(image, 63, 63), clear);
        EXPECT_EQ(at(image, 50, 47), c.centre);
        EXPECT_EQ(at(image, 28, 51), grey);
        // Inside the ring the stack is cut to nothing, and its colour bytes stay.
        EXPECT_EQ(at(image, 36, 47), (Pixel{138, 147, 153, 0}));
        EXPECT_EQ(at(image, 35, 47), (Pixel{138, 147, 153, 0}));
        // On the ring's soft edge: 255 * (1 - 0.4919...) = 129.55, cut toward zero.
        EXPECT_EQ(at(image, 34, 47), (Pixel{138, 147, 153, 129}));
        // The top ellipse's left and right edge: 255 / 6 is 42.5 in real numbers, and 42.499...
        // in the single-precision order of the drawing.
        EXPECT_EQ(at(image, 16, 17), (Pixel{138, 147, 153, 42}));
        EXPECT_EQ(at(image, 38, 17), (Pixel{138, 147, 153, 42}));
        // The badge's own soft edge over the cut ring.
        const Rgb badge = light_colour(c.light);
        EXPECT_EQ(at(image, 37, 47), (Pixel{badge.red, badge.green, badge.blue, 252}));
    }
}

TEST(AppIcon, WhiteMarks) {
    struct Case {
        Light light;
        std::uint32_t x, y;
        Pixel pixel;
    };
    const Case cases[] = {
        // The bars' top row is half covered: (142 + 255) / 2 = 198.5 exactly, rounded away from zero.
        {Light::Paused, 44, 40, {199, 199, 199, 255}},
        {Light::Paused, 55, 53, {199, 199, 199, 255}},
        {Light::Paused, 45, 45, white},
        {Light::Paused, 53, 45, white},
        {Light::Paused, 50, 47, {142, 142, 142, 255}},  // between the bars
        {Light::Error, 50, 39, white},
        {Light::Error, 50, 50, {214, 69, 65, 255}},  // the gap of the exclamation mark
        {Light::Error, 50, 53, white},
        {Light::NotRunning, 43, 45, white},
        {Light::NotRunning, 56, 48, white},
        {Light::NotRunning, 42, 45, {92, 92, 92, 255}},
        {Light::Syncing, 45, 47, {145, 187, 234, 255}},  // the disc's soft edge
        {Light::Synced, 45, 45, {46, 157, 79, 255}},
        {Light::Waiting, 45, 45, {224, 160, 32, 255}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(at(paint_app_icon(c.light), c.x, c.y), c.pixel)
            << static_cast<int>(c.light) << " at " << c.x << ", " << c.y;
    }
}

// Compositing, one pixel at a time: a rectangle over part of a 1 x 1 picture gives that part as
// the coverage.
TEST(AppIcon, CompositesWhiteWithStraightAlpha) {
    struct Case {
        Pixel below;
        float width, height;  // of the rectangle, from the pixel's corner
        Pixel out;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 0.5f, 1.0f, {255, 255, 255, 128}},           // 127.5 rounds up
        {{142, 142, 142, 255}, 0.5f, 1.0f, {199, 199, 199, 255}},   // 198.5 rounds up
        {{0, 0, 0, 128}, 0.5f, 1.0f, {170, 170, 170, 192}},         // 191.5 rounds up
        {{10, 20, 30, 255}, 0.25f, 1.0f, {71, 79, 86, 255}},
        {{200, 100, 0, 64}, 0.3f, 0.5f, {223, 164, 105, 93}},
        {{200, 100, 0, 64}, 0.0f, 1.0f, {200, 100, 0, 64}},  // no coverage: untouched
        {{200, 100, 0, 64}, 2.0f, 2.0f, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        RgbaImage image{1, 1, {static_cast<std::uint8_t>(c.below[0]), static_cast<std::uint8_t>(c.below[1]),
                               static_cast<std::uint8_t>(c.below[2]), static_cast<std::uint8_t>(c.below[3])}};
        draw_aa_rect(image, 0.0f, 0.0f, c.width, c.height);
        EXPECT_EQ(at(image, 0, 0), c.out) << c.width << " x " << c.height;
    }
}

TEST(AppIcon, EllipseCoversItsCentreFullyAndFadesOverOnePixel) {
    RgbaImage image = RgbaImage::transparent(9, 9);
    draw_aa_ellipse(image, 4.5f, 4.5f, 3.0f, 3.0f, {0, 0, 255});
    EXPECT_EQ(at(image, 4, 4), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(at(image, 7, 4), (Pixel{0, 0, 255, 128}));  // on the outline: coverage 0.5
    EXPECT_EQ(at(image, 8, 4), clear);
    EXPECT_EQ(at(image, 0, 0), clear);
    // A wide ellipse fades over min(rx, ry) of its radii: one pixel across its short side.
    RgbaImage wide = RgbaImage::transparent(9, 9);
    draw_aa_ellipse(wide, 4.5f, 4.5f, 4.0f, 2.0f, {0, 0, 255});
    EXPECT_EQ(at(wide, 4, 6), (Pixel{0, 0, 255, 128}));
    EXPECT_EQ(at(wide, 8, 4), (Pixel{0, 0, 255, 128}));
}

// The drawing operations exactly as defined, visiting every pixel; the library visits only the
// pixels a shape can reach, and the two must agree byte for byte.
namespace literal {

std::uint8_t to_byte(float value) { return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0f, 255.0f)); }

void composite(std::uint8_t* p, Rgb colour, float c) {
    const float da = static_cast<float>(p[3]) / 255.0f;
    const float out = c + da * (1.0f - c);
    const float k = std::max(out, 0.000001f);
    const std::uint8_t above[] = {colour.red, colour.green, colour.blue};
    for (int i = 0; i < 3; ++i) {
        p[i] = to_byte((static_cast<float>(p[i]) * da * (1.0f - c) + static_cast<float>(above[i]) * c) / k);
    }
    p[3] = to_byte(255.0f * out);
}

void ellipse(RgbaImage& image, float cx, float cy, float rx, float ry, Rgb colour) {
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const float u = (static_cast<float>(x) + 0.5f - cx) / rx;
            const float v = (static_cast<float>(y) + 0.5f - cy) / ry;
            const float c = std::clamp(0.5f - (std::sqrt(u * u + v * v) - 1.0f) * std::min(rx, ry), 0.0f, 1.0f);
            if (c > 0.0f) composite(image.pixel(x, y), colour, c);
        }
    }
}

void rect(RgbaImage& image, float x0, float y0, float w, float h) {
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            const float cx = std::clamp(std::min(fx + 1.0f, x0 + w) - std::max(fx, x0), 0.0f, 1.0f);
            const float cy = std::clamp(std::min(fy + 1.0f, y0 + h) - std::max(fy, y0), 0.0f, 1.0f);
            if (cx * cy > 0.0f) composite(image.pixel(x, y), {255, 255, 255}, cx * cy);
        }
    }
}

}  // namespace literal

TEST(AppIcon, EllipsesAndRectanglesAgreeWithTheLiteralDefinition) {
    std::mt19937 random(1214);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_real_distribution<float> place(-10.0f, 74.0f);
    std::uniform_real_distribution<float> size(0.0f, 30.0f);
    for (int round = 0; round < 300; ++round) {
        RgbaImage background = RgbaImage::transparent(64, 64);
        for (auto& b : background.bytes) b = static_cast<std::uint8_t>(byte(random));
        RgbaImage drawn = background;
        RgbaImage expected = background;
        if (round % 2 == 0) {
            const float cx = place(random), cy = place(random), rx = size(random), ry = size(random);
            const Rgb colour{static_cast<std::uint8_t>(byte(random)), static_cast<std::uint8_t>(byte(random)),
                             static_cast<std::uint8_t>(byte(random))};
            draw_aa_ellipse(drawn, cx, cy, rx, ry, colour);
            literal::ellipse(expected, cx, cy, rx, ry, colour);
        } else {
            const float x = place(random), y = place(random), w = size(random) - 2.0f, h = size(random) - 2.0f;
            draw_aa_rect(drawn, x, y, w, h);
            literal::rect(expected, x, y, w, h);
        }
        ASSERT_EQ(drawn, expected) << "round " << round;
    }
}

}  // namespace
}  // namespace murla::glyph
