#include "glyph/menu_glyph.h"

#include <cstdint>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

namespace murla::glyph {
namespace {

using status::Light;

int alpha_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) { return image.pixel(x, y)[3]; }

// Every pixel is either (0, 0, 0, 0) or the colour exactly with some alpha.
void expect_one_colour(const RgbaImage& image, Rgb colour) {
    for (std::size_t i = 0; i < image.bytes.size(); i += 4) {
        const std::uint8_t* p = image.bytes.data() + i;
        if (p[3] == 0) {
            ASSERT_EQ(p[0] | p[1] | p[2], 0) << "pixel " << i / 4;
        } else {
            ASSERT_EQ(p[0], colour.red) << "pixel " << i / 4;
            ASSERT_EQ(p[1], colour.green) << "pixel " << i / 4;
            ASSERT_EQ(p[2], colour.blue) << "pixel " << i / 4;
        }
    }
}

struct Coverage {
    long alpha_sum = 0;
    int covered = 0;  // alpha above 0
    int partial = 0;  // alpha above 0 and below 255
};

Coverage coverage_of(const RgbaImage& image) {
    Coverage c;
    for (std::size_t i = 3; i < image.bytes.size(); i += 4) {
        const int alpha = image.bytes[i];
        c.alpha_sum += alpha;
        c.covered += alpha > 0;
        c.partial += alpha > 0 && alpha < 255;
    }
    return c;
}

TEST(LightDot, NamedPixelsAndColoursOfEveryLight) {
    const Rgb colours[] = {{46, 157, 79}, {47, 127, 216}, {224, 160, 32}, {142, 142, 142}, {214, 69, 65}, {92, 92, 92}};
    for (std::size_t i = 0; i < std::size(all_lights); ++i) {
        const Light light = all_lights[i];
        SCOPED_TRACE(static_cast<int>(light));
        EXPECT_EQ(light_colour(light), colours[i]);
        const RgbaImage dot = draw_light_dot(light, 16);
        ASSERT_EQ(dot.bytes.size(), 16u * 16u * 4u);
        EXPECT_EQ(alpha_at(dot, 8, 8), 255);
        EXPECT_EQ(alpha_at(dot, 11, 8), 118);  // 0.5 - (sqrt(12.5) - 3.5)
        EXPECT_EQ(alpha_at(dot, 4, 8), 118);
        EXPECT_EQ(alpha_at(dot, 7, 4), 118);
        EXPECT_EQ(alpha_at(dot, 12, 8), 0);
        EXPECT_EQ(dot.pixel(0, 0)[0] | dot.pixel(0, 0)[1] | dot.pixel(0, 0)[2] | dot.pixel(0, 0)[3], 0);
        expect_one_colour(dot, colours[i]);
        EXPECT_EQ(coverage_of(dot).alpha_sum, 9968);
        EXPECT_EQ(draw_light_dot(light, 16), dot);
    }
}

TEST(MenuGlyph, ThemeColours) {
    EXPECT_EQ(symbol_colour(false), (Rgb{28, 28, 28}));
    EXPECT_EQ(symbol_colour(true), (Rgb{242, 242, 242}));
}

// The shape lists, by the number of points of each shape (0 for a disc).
TEST(MenuGlyph, ShapeLists) {
    struct Case {
        MenuGlyph glyph;
        std::string name;
        std::vector<std::size_t> points;
    };
    const Case cases[] = {
        {MenuGlyph::Settings, "settings", {33, 73}},
        {MenuGlyph::Update, "update", {73, 2, 3}},
        {MenuGlyph::Recent, "recent", {73, 3}},
        {MenuGlyph::Deleted, "deleted", {2, 4, 4, 2, 2}},
        {MenuGlyph::Problems, "problems", {4, 2, 0}},
        {MenuGlyph::Conflicts, "conflicts", {2, 73, 73, 19}},
        {MenuGlyph::Open, "open", {77, 2}},
        {MenuGlyph::Sync, "sync", {29, 3, 29, 3}},
        {MenuGlyph::Pause, "pause", {2, 2}},
        {MenuGlyph::Resume, "resume", {4}},
        {MenuGlyph::Folder, "folder", {7}},
        {MenuGlyph::Web, "web", {73, 19, 19, 2}},
        {MenuGlyph::Quit, "quit", {2, 55}},
    };
    ASSERT_EQ(std::size(cases), std::size(all_menu_glyphs));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(static_cast<std::size_t>(c.glyph), i);
        EXPECT_EQ(menu_glyph_name(c.glyph), c.name);
        const std::vector<GlyphShape> shapes = menu_glyph_shapes(c.glyph);
        std::vector<std::size_t> points;
        for (const GlyphShape& shape : shapes) {
            if (const auto* line = std::get_if<Polyline>(&shape)) {
                points.push_back(line->points.size());
                EXPECT_FLOAT_EQ(line->width, c.glyph == MenuGlyph::Pause ? 2.4f : 1.3333334f) << c.name;
            } else {
                points.push_back(0);
            }
        }
        EXPECT_EQ(points, c.points) << c.name;
    }
    // Closed outlines end where they start.
    for (MenuGlyph glyph : {MenuGlyph::Settings, MenuGlyph::Open, MenuGlyph::Resume, MenuGlyph::Folder,
                            MenuGlyph::Problems}) {
        const std::vector<GlyphShape> shapes = menu_glyph_shapes(glyph);
        const auto& line = std::get<Polyline>(shapes.front());
        EXPECT_EQ(line.points.front(), line.points.back()) << menu_glyph_name(glyph);
    }
}

// How much of its 16 x 16 picture each symbol covers, as a check on every shape together.
TEST(MenuGlyph, CoverageAtSixteen) {
    struct Case {
        MenuGlyph glyph;
        int covered;
        long alpha_sum;
    };
    const Case cases[] = {
        {MenuGlyph::Settings, 164, 24812}, {MenuGlyph::Update, 136, 18826}, {MenuGlyph::Recent, 119, 16571},
        {MenuGlyph::Deleted, 116, 18814},  {MenuGlyph::Problems, 106, 16054}, {MenuGlyph::Conflicts, 90, 13833},
        {MenuGlyph::Open, 152, 19358},     {MenuGlyph::Sync, 112, 16030},     {MenuGlyph::Pause, 72, 13560},
        {MenuGlyph::Resume, 76, 10552},    {MenuGlyph::Folder, 134, 15814},   {MenuGlyph::Web, 160, 25424},
        {MenuGlyph::Quit, 90, 12638},
    };
    for (const Case& c : cases) {
        const Coverage coverage = coverage_of(draw_menu_glyph(c.glyph, symbol_colour(false), 16));
        EXPECT_EQ(coverage.covered, c.covered) << menu_glyph_name(c.glyph);
        EXPECT_EQ(coverage.alpha_sum, c.alpha_sum) << menu_glyph_name(c.glyph);
    }
}

TEST(MenuGlyph, NamedPixels) {
    struct Case {
        MenuGlyph glyph;
        std::uint32_t x, y;
        int alpha;
    };
    const Case cases[] = {
        // Ties in real numbers, decided by the single-precision order: the bin's inner strokes at
        // 0.8 units from a pixel centre give 255 * 0.3666... = 93.5, computed as 93.49995.
        {MenuGlyph::Deleted, 7, 7, 93},
        {MenuGlyph::Deleted, 8, 10, 93},
        {MenuGlyph::Deleted, 6, 7, 247},  // 246.5 in real numbers, 246.50006 here
        // The window's left side, one unit from pixel centres on both sides: 42.5 in real
        // numbers; its arcs put it a hair inside on one side and outside on the other.
        {MenuGlyph::Open, 2, 4, 42},
        {MenuGlyph::Open, 0, 4, 43},
        {MenuGlyph::Open, 15, 4, 43},
        // The pause bars, one unit from the centre line: 178.5 in real numbers.
        {MenuGlyph::Pause, 4, 3, 179},
        {MenuGlyph::Pause, 5, 3, 255},
        {MenuGlyph::Pause, 7, 8, 0},
        {MenuGlyph::Folder, 0, 2, 43},
        {MenuGlyph::Resume, 4, 1, 43},
        {MenuGlyph::Settings, 8, 8, 0},  // the gear's hole
        {MenuGlyph::Settings, 8, 1, 192},
        {MenuGlyph::Recent, 8, 8, 251},
        {MenuGlyph::Quit, 8, 3, 170},  // half a unit from the stroke's middle: 0.5 + 1/6
        {MenuGlyph::Quit, 7, 3, 170},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(alpha_at(draw_menu_glyph(c.glyph, symbol_colour(false), 16), c.x, c.y), c.alpha)
            << menu_glyph_name(c.glyph) << " at " << c.x << ", " << c.y;
    }
}

TEST(MenuGlyph, EverySymbolInEitherThemeColourIsThatColourExactlyAndTheSameOnEveryDraw) {
    for (MenuGlyph glyph : all_menu_glyphs) {
        for (bool dark : {false, true}) {
            SCOPED_TRACE(std::string(menu_glyph_name(glyph)) + (dark ? " dark" : " light"));
            const RgbaImage image = draw_menu_glyph(glyph, symbol_colour(dark), 16);
            EXPECT_EQ(image.width, 16u);
            EXPECT_EQ(image.bytes.size(), 1024u);
            expect_one_colour(image, symbol_colour(dark));
            EXPECT_EQ(draw_menu_glyph(glyph, symbol_colour(dark), 16), image);
        }
        // The colour changes only the colour bytes.
        const RgbaImage light = draw_menu_glyph(glyph, symbol_colour(false), 16);
        const RgbaImage dark = draw_menu_glyph(glyph, symbol_colour(true), 16);
        for (std::size_t i = 3; i < light.bytes.size(); i += 4) ASSERT_EQ(light.bytes[i], dark.bytes[i]);
    }
    std::set<std::vector<std::uint8_t>> distinct;
    for (MenuGlyph glyph : all_menu_glyphs) distinct.insert(draw_menu_glyph(glyph, symbol_colour(false), 16).bytes);
    EXPECT_EQ(distinct.size(), std::size(all_menu_glyphs));
}

// Doubling n draws the same picture twice as large: four times the ink, but the soft edge stays
// one pixel wide, so the partly covered pixels only double (a soft edge that grew with the
// picture would quadruple them too).
TEST(MenuGlyph, DoublingTheSizeDoublesThePictureButNotItsSoftEdge) {
    long partial_small = 0, partial_large = 0;
    for (MenuGlyph glyph : all_menu_glyphs) {
        for (std::uint32_t n : {16u, 32u}) {
            const Coverage small = coverage_of(draw_menu_glyph(glyph, symbol_colour(false), n));
            const Coverage large = coverage_of(draw_menu_glyph(glyph, symbol_colour(false), 2 * n));
            const double ink = static_cast<double>(large.alpha_sum) / static_cast<double>(small.alpha_sum);
            EXPECT_GT(ink, 3.85) << menu_glyph_name(glyph) << " at " << n;
            EXPECT_LT(ink, 4.15) << menu_glyph_name(glyph) << " at " << n;
            partial_small += small.partial;
            partial_large += large.partial;
        }
    }
    const double edge = static_cast<double>(partial_large) / static_cast<double>(partial_small);
    EXPECT_GT(edge, 1.8);
    EXPECT_LT(edge, 2.2);

    // The dot's middle row: full inside, one soft pixel at each end, at every size.
    struct Row {
        std::uint32_t n;
        int full;
    };
    for (const auto [n, full_pixels] : {Row{16, 6}, Row{32, 12}, Row{64, 26}}) {
        const RgbaImage dot = draw_light_dot(Light::Synced, n);
        int soft = 0, full = 0;
        for (std::uint32_t x = 0; x < n; ++x) {
            const int alpha = alpha_at(dot, x, n / 2);
            soft += alpha > 0 && alpha < 255;
            full += alpha == 255;
        }
        EXPECT_EQ(soft, 2) << n;
        EXPECT_EQ(full, full_pixels) << n;
    }
}

TEST(MenuGlyph, SizeZeroGivesNoBytes) {
    EXPECT_TRUE(draw_menu_glyph(MenuGlyph::Settings, symbol_colour(false), 0).bytes.empty());
    EXPECT_TRUE(draw_light_dot(Light::Error, 0).bytes.empty());
}

}  // namespace
}  // namespace murla::glyph
