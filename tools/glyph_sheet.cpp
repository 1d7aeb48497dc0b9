// murla-glyph-sheet OUT.png [SCALE]: writes a contact sheet of every picture the tray draws, so a
// person can look at them all at once. From top to bottom:
//   1. the notification-area icon for each light (64 x 64), on a checkerboard that shows its
//      transparency: synced, syncing, waiting, paused, error, not running;
//   2. the thirteen menu symbols at 16 pixels, light theme (#1c1c1c on white), then dark theme
//      (#f2f2f2 on dark grey): settings, update, recent, deleted, problems, conflicts, open, sync,
//      pause, resume, folder, web, quit;
//   3. the same at 32 pixels;
//   4. the six status dots at 16 pixels, then at 32, on white and on dark grey.
// SCALE (1 to 16, default 4) magnifies the whole sheet without smoothing, one block per pixel.

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "glyph/app_icon.h"
#include "glyph/colours.h"
#include "glyph/menu_glyph.h"

namespace {

using murla::glyph::Rgb;
using murla::glyph::RgbaImage;

constexpr std::uint32_t margin = 8;
constexpr Rgb paper{255, 255, 255};
constexpr Rgb dark_paper{43, 43, 43};
constexpr Rgb check_light{236, 236, 236};
constexpr Rgb check_dark{200, 200, 200};

// An opaque canvas.
struct Sheet {
    std::uint32_t width, height;
    std::vector<std::uint8_t> rgba;

    Sheet(std::uint32_t w, std::uint32_t h) : width(w), height(h), rgba(std::size_t{w} * h * 4, 255) {}

    void fill(std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h, Rgb colour) {
        for (std::uint32_t y = y0; y < y0 + h && y < height; ++y) {
            for (std::uint32_t x = x0; x < x0 + w && x < width; ++x) set(x, y, colour);
        }
    }

    void checkerboard(std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h) {
        for (std::uint32_t y = y0; y < y0 + h && y < height; ++y) {
            for (std::uint32_t x = x0; x < x0 + w && x < width; ++x) {
                set(x, y, ((x - x0) / 8 + (y - y0) / 8) % 2 ? check_dark : check_light);
            }
        }
    }

    // Lays a straight-alpha picture over what is there.
    void place(const RgbaImage& image, std::uint32_t x0, std::uint32_t y0) {
        for (std::uint32_t y = 0; y < image.height; ++y) {
            for (std::uint32_t x = 0; x < image.width; ++x) {
                const std::uint8_t* src = image.pixel(x, y);
                std::uint8_t* dst = at(x0 + x, y0 + y);
                for (int c = 0; c < 3; ++c) dst[c] = static_cast<std::uint8_t>((src[c] * src[3] + dst[c] * (255 - src[3]) + 127) / 255);
            }
        }
    }

    std::uint8_t* at(std::uint32_t x, std::uint32_t y) { return rgba.data() + (std::size_t{width} * y + x) * 4; }
    void set(std::uint32_t x, std::uint32_t y, Rgb colour) {
        std::uint8_t* p = at(x, y);
        p[0] = colour.red;
        p[1] = colour.green;
        p[2] = colour.blue;
        p[3] = 255;
    }
};

// One row of pictures of size `n` in cells of n + 8, on `background`; returns the row's height.
std::uint32_t row(Sheet& sheet, std::uint32_t top, const std::vector<RgbaImage>& pictures, std::uint32_t n,
                  Rgb background) {
    const std::uint32_t cell = n + 8;
    sheet.fill(margin, top, cell * static_cast<std::uint32_t>(pictures.size()), cell, background);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        sheet.place(pictures[i], margin + static_cast<std::uint32_t>(i) * cell + 4, top + 4);
    }
    return cell;
}

std::vector<RgbaImage> symbols(std::uint32_t n, bool dark) {
    std::vector<RgbaImage> out;
    for (auto glyph : murla::glyph::all_menu_glyphs) {
        out.push_back(murla::glyph::draw_menu_glyph(glyph, murla::glyph::symbol_colour(dark), n));
    }
    return out;
}

std::vector<RgbaImage> dots(std::uint32_t n) {
    std::vector<RgbaImage> out;
    for (auto light : murla::glyph::all_lights) out.push_back(murla::glyph::draw_light_dot(light, n));
    return out;
}

Sheet draw_sheet() {
    const std::uint32_t icon_cell = murla::glyph::app_icon_size + 8;
    const std::uint32_t width = margin * 2 + 13 * (32 + 8);
    const std::uint32_t height = margin * 2 + icon_cell + 4 * 4 + 2 * (16 + 8) + 2 * (32 + 8) + 2 * (32 + 8);
    Sheet sheet(width, height);

    std::uint32_t top = margin;
    for (std::uint32_t i = 0; i < 6; ++i) {
        sheet.checkerboard(margin + i * icon_cell, top, icon_cell, icon_cell);
        sheet.place(murla::glyph::paint_app_icon(murla::glyph::all_lights[i]), margin + i * icon_cell + 4, top + 4);
    }
    top += icon_cell + 4;
    top += row(sheet, top, symbols(16, false), 16, paper);
    top += row(sheet, top, symbols(16, true), 16, dark_paper) + 4;
    top += row(sheet, top, symbols(32, false), 32, paper);
    top += row(sheet, top, symbols(32, true), 32, dark_paper) + 4;
    // The dots at 16 in the first six cells of 40, so both sizes line up.
    std::vector<RgbaImage> small = dots(16);
    std::vector<RgbaImage> large = dots(32);
    for (Rgb background : {paper, dark_paper}) {
        sheet.fill(margin, top, 6 * 40, 40, background);
        sheet.fill(margin + 6 * 40 + 8, top, 6 * 40, 40, background);
        for (std::uint32_t i = 0; i < 6; ++i) {
            sheet.place(small[i], margin + i * 40 + 12, top + 12);
            sheet.place(large[i], margin + 6 * 40 + 8 + i * 40 + 4, top + 4);
        }
        top += 40;
    }
    return sheet;
}

Sheet magnified(const Sheet& sheet, std::uint32_t scale) {
    Sheet out(sheet.width * scale, sheet.height * scale);
    for (std::uint32_t y = 0; y < out.height; ++y) {
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::uint8_t* src = sheet.rgba.data() + (std::size_t{sheet.width} * (y / scale) + x / scale) * 4;
            std::copy(src, src + 4, out.at(x, y));
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: murla-glyph-sheet OUT.png [SCALE]\n");
        return 64;
    }
    long scale = 4;
    if (argc == 3) {
        char* end = nullptr;
        scale = std::strtol(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0' || scale < 1 || scale > 16) {
            std::fprintf(stderr, "murla-glyph-sheet: SCALE is a whole number from 1 to 16\n");
            return 64;
        }
    }
    const Sheet sheet = magnified(draw_sheet(), static_cast<std::uint32_t>(scale));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = sheet.width;
    image.height = sheet.height;
    image.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&image, argv[1], 0, sheet.rgba.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "murla-glyph-sheet: cannot write %s: %s\n", argv[1], image.message);
        return 1;
    }
    std::printf("%s: %u x %u pixels\n", argv[1], sheet.width, sheet.height);
    return 0;
}
