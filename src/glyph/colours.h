#pragma once
// The colours of the tray's pictures: one per status light (the icon's badge and the menu's
// dots) and the two colours of the menu's symbols, for a light and a dark app theme.

#include <cstdint>

#include "status/light.h"

namespace murla::glyph {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    bool operator==(const Rgb&) const = default;
};

// synced #2e9d4f, syncing #2f7fd8, waiting #e0a020, paused #8e8e8e, error #d64541,
// not running #5c5c5c.
Rgb light_colour(status::Light light);

inline constexpr Rgb symbol_colour_light_theme{28, 28, 28};     // #1c1c1c
inline constexpr Rgb symbol_colour_dark_theme{242, 242, 242};  // #f2f2f2

inline constexpr Rgb symbol_colour(bool dark_theme) {
    return dark_theme ? symbol_colour_dark_theme : symbol_colour_light_theme;
}

// The six lights in rising severity, for tables and loops.
inline constexpr status::Light all_lights[] = {status::Light::Synced, status::Light::Syncing,
                                               status::Light::Waiting, status::Light::Paused,
                                               status::Light::Error, status::Light::NotRunning};

}  // namespace murla::glyph
