#include "gui/placeholder_app_icon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace murla::gui {
namespace {

struct Colour {
    std::uint8_t red, green, blue;
};

Colour colour_of(status::Light light) {
    switch (light) {
        case status::Light::Synced: return {0x2e, 0x9d, 0x4f};
        case status::Light::Syncing: return {0x2f, 0x7f, 0xd8};
        case status::Light::Waiting: return {0xe0, 0xa0, 0x20};
        case status::Light::Paused: return {0x8e, 0x8e, 0x8e};
        case status::Light::Error: return {0xd6, 0x45, 0x41};
        case status::Light::NotRunning: break;
    }
    return {0x5c, 0x5c, 0x5c};
}

}  // namespace

platform::RgbaImage placeholder_app_icon(status::Light light, int size) {
    const Colour colour = colour_of(light);
    platform::RgbaImage image{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4, 0)};
    const double centre = size / 2.0;
    const double radius = size * 0.44;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double distance = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
            const double cover = std::clamp(radius - distance + 0.5, 0.0, 1.0);  // a soft edge one pixel wide
            if (cover <= 0) continue;
            std::uint8_t* pixel = &image.pixels[(static_cast<std::size_t>(y) * size + x) * 4];
            pixel[0] = colour.red;
            pixel[1] = colour.green;
            pixel[2] = colour.blue;
            pixel[3] = static_cast<std::uint8_t>(std::lround(cover * 255));
        }
    }
    return image;
}

}  // namespace murla::gui
