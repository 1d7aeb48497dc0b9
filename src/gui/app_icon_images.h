#pragma once
// The application icon as the desktop takes it: the tray icon's picture for a light, and the
// window and launcher icons at the sizes a desktop asks for.

#include "desktop/rgba_image.h"
#include "status/light.h"

namespace murla::gui {

// The icon for `light`, 64 x 64, or scaled from that drawing to `size` x `size`.
desktop::RgbaImage app_icon_image(status::Light light, int size = 64);

}  // namespace murla::gui
