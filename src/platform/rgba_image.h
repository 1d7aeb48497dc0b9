#pragma once
// An image drawn in memory: 4 bytes a pixel (red, green, blue, straight alpha), rows from top to
// bottom, no padding.

#include <cstdint>
#include <vector>

namespace murla::platform {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

    bool well_formed() const {
        return width > 0 && height > 0 && pixels.size() == static_cast<std::size_t>(width) * height * 4;
    }
};

}  // namespace murla::platform
