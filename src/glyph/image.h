#pragma once
// A picture drawn in memory: 4 bytes a pixel (red, green, blue, straight alpha: colours are not
// multiplied by alpha), rows from top to bottom, pixels from left to right. Pixel (x, y) starts at
// byte (width * y + x) * 4; its centre is at (x + 0.5, y + 0.5).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace murla::glyph {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bytes;  // width * height * 4

    // A fully transparent picture: every byte 0.
    static RgbaImage transparent(std::uint32_t width, std::uint32_t height) {
        return {width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0)};
    }

    std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) { return bytes.data() + (std::size_t{width} * y + x) * 4; }
    const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const {
        return bytes.data() + (std::size_t{width} * y + x) * 4;
    }

    bool operator==(const RgbaImage&) const = default;
};

// A channel value as a byte: rounded to the nearest whole number, halves away from zero, then
// clamped to 0...255.
inline std::uint8_t round_to_byte(float value) {
    const float rounded = std::round(value);
    if (!(rounded > 0.0f)) return 0;
    if (rounded > 255.0f) return 255;
    return static_cast<std::uint8_t>(rounded);
}

}  // namespace murla::glyph
