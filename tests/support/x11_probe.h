#pragma once
// Looking at the X display from a test, as a person would: windows by name and class, their
// sizes and parents, the colour of a pixel on the screen, resizing and closing a window the way a
// window manager would ask. Each call opens its own connection to $DISPLAY.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace murla::testing::x11 {

struct WindowInfo {
    unsigned long id = 0;
    std::string name;       // WM_NAME
    std::string res_class;  // WM_CLASS's class part
    std::string res_name;   // WM_CLASS's instance part
    int x = 0, y = 0;       // on the screen
    int width = 0, height = 0;
    bool mapped = false;
    unsigned long parent = 0;
};

// Every window under the root, depth first.
std::vector<WindowInfo> all_windows();

// The first window whose WM_NAME is `name` (and, when given, whose class is `res_class`).
std::optional<WindowInfo> find_window(const std::string& name, const std::string& res_class = "");

// Every mapped window whose WM_NAME is `title`.
std::vector<WindowInfo> mapped_windows_titled(const std::string& title);

// Whether `window` lies under `ancestor`.
bool is_inside(unsigned long window, unsigned long ancestor);

// The window as it is now.
std::optional<WindowInfo> window_info(unsigned long id);

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};
// The colour on the screen at (x, y).
std::optional<Rgb> pixel_at(int x, int y);

// Whether some pixel of the rectangle at (x, y) of the screen has exactly this colour.
bool area_holds_colour(int x, int y, int width, int height, Rgb colour);

// Saves the whole screen as the PNG file `name`, for a person to look at, and prints where it went:
// into the folder MURLA_KEEP_SHOTS names (made when missing), where it stays; else into a folder
// of the program's own in the temporary folder, removed with everything in it when the program ends.
bool save_screenshot(const std::string& name);

// Asks the window to resize (as a window manager would), and to close (WM_DELETE_WINDOW).
void resize_window(unsigned long id, int width, int height);
void ask_to_close(unsigned long id);

}  // namespace murla::testing::x11
