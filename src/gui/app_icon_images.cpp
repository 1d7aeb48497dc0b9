/*
 * Converts the painted application icon for a light into the desktop's image type and scales it to
 * the requested square size.
 */
#include "gui/app_icon_images.h"

#include "glyph/app_icon.h"

namespace murla::gui {

desktop::RgbaImage app_icon_image(status::Light light, int size) {
    glyph::RgbaImage drawn = glyph::paint_app_icon(light);
    desktop::RgbaImage image{static_cast<int>(drawn.width), static_cast<int>(drawn.height), std::move(drawn.bytes)};
    return desktop::scale_rgba(image, size);
}

}  // namespace murla::gui
