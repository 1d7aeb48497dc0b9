/*
 * Converts straight-alpha RGBA images to GDK pixbufs and back, copying row by row because a pixbuf
 * row may be padded past width × 4 bytes. scale_rgba chains both conversions around GDK's scaler.
 */
#include "desktop/gdk_images.h"

#include <cstring>

namespace murla::desktop {

GdkPixbuf* pixbuf_from_rgba(const RgbaImage& image) {
    if (!image.well_formed()) return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height);
    if (pixbuf == nullptr) return nullptr;
    // The pixbuf's row stride can exceed width × 4, so rows are copied one at a time: a 16-pixel
    // row is 64 bytes, placed at y × stride.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* rows = gdk_pixbuf_get_pixels(pixbuf);
    const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(rows + static_cast<std::size_t>(y) * stride, image.pixels.data() + y * row_bytes, row_bytes);
    }
    return pixbuf;
}

RgbaImage rgba_from_pixbuf(GdkPixbuf* pixbuf) {
    RgbaImage image;
    image.width = gdk_pixbuf_get_width(pixbuf);
    image.height = gdk_pixbuf_get_height(pixbuf);
    // An opaque pixbuf has 3 channels; its pixels step by 3 and get alpha 255.
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* rows = gdk_pixbuf_read_pixels(pixbuf);
    image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y) {
        const guchar* pixel = rows + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < image.width; ++x, pixel += channels) {
            image.pixels.insert(image.pixels.end(), {pixel[0], pixel[1], pixel[2], channels == 4 ? pixel[3] : guchar(255)});
        }
    }
    return image;
}

}  // namespace murla::desktop

namespace murla::desktop {

RgbaImage scale_rgba(const RgbaImage& image, int size) {
    if (!image.well_formed() || size <= 0) return {};
    // An image already size × size comes back as a copy, unscaled.
    if (image.width == size && image.height == size) return image;
    GdkPixbuf* original = pixbuf_from_rgba(image);
    if (original == nullptr) return {};
    // The result is always square, size × size, whatever the source's aspect.
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(original, size, size, GDK_INTERP_HYPER);
    g_object_unref(original);
    if (scaled == nullptr) return {};
    RgbaImage result = rgba_from_pixbuf(scaled);
    g_object_unref(scaled);
    return result;
}

}  // namespace murla::desktop
