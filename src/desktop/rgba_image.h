#pragma once
// An image drawn in memory: 4 bytes a pixel (red, green, blue, straight alpha), rows from top to
// bottom, no padding.

#include <cstdint>
#include <vector>

namespace murla::desktop {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

    bool well_formed() const {
        return width > 0 && height > 0 && pixels.size() == static_cast<std::size_t>(width) * height * 4;
    }
};

// The image scaled to `size` x `size` pixels with a smooth filter (the desktop's image library);
// the image itself when it has that size already, an empty one when it is not well formed.
RgbaImage scale_rgba(const RgbaImage& image, int size);

}  // namespace murla::desktop
