#pragma once
// TEMPORARY: a stand-in for the application icon until the glyph library's `paint_app_icon`
// lands. It draws a filled disc in the light's colour. Replace every call with paint_app_icon.

#include "platform/rgba_image.h"
#include "status/light.h"

namespace murla::gui {

// A disc in the light's colour on a transparent square of `size` pixels (64 for the tray icon).
platform::RgbaImage placeholder_app_icon(status::Light light, int size = 64);

}  // namespace murla::gui
