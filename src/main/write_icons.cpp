// A build step: writes the application icon as PNG files at the sizes a Linux desktop looks for,
// for `cmake --install` to put under share/icons/hicolor.
//
//     murla_write_icons OUTPUT_FOLDER      # OUTPUT_FOLDER/{16,24,32,48,64}.png

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <string>

#include "gui/app_context.h"
#include "gui/app_icon_images.h"
#include "desktop/gdk_images.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: murla_write_icons OUTPUT_FOLDER\n", stderr);
        return 64;
    }
    for (const int size : murla::gui::window_icon_sizes) {
        const auto image = murla::gui::app_icon_image(murla::status::Light::Synced, size);
        GdkPixbuf* pixbuf = murla::desktop::pixbuf_from_rgba(image);
        const std::string path = std::string(argv[1]) + "/" + std::to_string(size) + ".png";
        const bool saved = pixbuf != nullptr && gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
        if (pixbuf != nullptr) g_object_unref(pixbuf);
        if (!saved) {
            std::fprintf(stderr, "murla_write_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
