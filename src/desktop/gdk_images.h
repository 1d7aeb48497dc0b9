#pragma once
// RGBA bytes to GDK pixbufs and back. GTK code of the desktop layer only.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "desktop/rgba_image.h"

namespace murla::desktop {

// A new pixbuf holding a copy of the bytes (caller owns one reference); null when the image is
// not well formed.
GdkPixbuf* pixbuf_from_rgba(const RgbaImage& image);

// The pixbuf's pixels as straight-alpha RGBA (an opaque pixbuf gets alpha 255).
RgbaImage rgba_from_pixbuf(GdkPixbuf* pixbuf);

}  // namespace murla::desktop
