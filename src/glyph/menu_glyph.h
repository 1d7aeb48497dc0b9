#pragma once
// The thirteen symbols of the tray menu and the status dot of a light, as shape lists on the
// 16 x 16 grid, drawn at run time at any size (the menu draws them at 16 pixels).

#include <cstdint>
#include <string_view>
#include <vector>

#include "glyph/colours.h"
#include "glyph/image.h"
#include "glyph/rasterize.h"
#include "status/light.h"

namespace murla::glyph {

enum class MenuGlyph {
    Settings = 0,  // a gear
    Update,        // a downward arrow in a ring
    Recent,        // a clock
    Deleted,       // a bin
    Problems,      // a warning triangle
    Conflicts,     // a branch
    Open,          // a window
    Sync,          // two turning arrows
    Pause,         // two bars
    Resume,        // a play triangle
    Folder,        // a folder
    Web,           // a globe
    Quit,          // a power sign
};

inline constexpr MenuGlyph all_menu_glyphs[] = {
    MenuGlyph::Settings, MenuGlyph::Update, MenuGlyph::Recent, MenuGlyph::Deleted, MenuGlyph::Problems,
    MenuGlyph::Conflicts, MenuGlyph::Open, MenuGlyph::Sync, MenuGlyph::Pause, MenuGlyph::Resume,
    MenuGlyph::Folder, MenuGlyph::Web, MenuGlyph::Quit};

// "settings", "update", "recent", "deleted", "problems", "conflicts", "open", "sync", "pause",
// "resume", "folder", "web", "quit".
std::string_view menu_glyph_name(MenuGlyph glyph);

// The symbol's shapes, in drawing order. Strokes are 4/3 of a unit wide (the pause bars 2.4).
std::vector<GlyphShape> menu_glyph_shapes(MenuGlyph glyph);

// The symbol as an n x n picture in `colour`.
RgbaImage draw_menu_glyph(MenuGlyph glyph, Rgb colour, std::uint32_t n);

// The status dot: a disc of radius 3.5 at the grid's centre, in the light's colour.
RgbaImage draw_light_dot(status::Light light, std::uint32_t n);

// The size the menu draws symbols and dots at.
inline constexpr std::uint32_t menu_icon_size = 16;

}  // namespace murla::glyph
