#include "support/x11_probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include "support/temp_folder.h"

namespace murla::testing::x11 {
namespace {

using DisplayPtr = std::unique_ptr<Display, int (*)(Display*)>;

DisplayPtr open() { return DisplayPtr(XOpenDisplay(nullptr), XCloseDisplay); }

// X errors (a window gone between two calls) are not the test's business.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

WindowInfo describe(Display* display, Window window) {
    WindowInfo info;
    info.id = window;
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name != nullptr) {
        info.name = name;
        XFree(name);
    }
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint)) {
        if (hint.res_name != nullptr) info.res_name = hint.res_name;
        if (hint.res_class != nullptr) info.res_class = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes)) {
        info.width = attributes.width;
        info.height = attributes.height;
        info.mapped = attributes.map_state == IsViewable;
        Window child = 0;
        XTranslateCoordinates(display, window, attributes.root, 0, 0, &info.x, &info.y, &child);
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        info.parent = parent;
        if (children != nullptr) XFree(children);
    }
    return info;
}

void walk(Display* display, Window window, const std::function<void(Window)>& visit) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
        visit(children[i]);
        walk(display, children[i], visit);
    }
    if (children != nullptr) XFree(children);
}

bool save_screen_png(const std::string& path) {
    auto display = open();
    if (!display) return false;
    const int width = DisplayWidth(display.get(), 0);
    const int height = DisplayHeight(display.get(), 0);
    XImage* image = XGetImage(display.get(), DefaultRootWindow(display.get()), 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    guchar* rows = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            guchar* out = rows + y * stride + x * 3;
            out[0] = (pixel >> 16) & 0xff;
            out[1] = (pixel >> 8) & 0xff;
            out[2] = pixel & 0xff;
        }
    }
    XDestroyImage(image);
    const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    return saved;
}

// The folder the screenshots go to, and a note of what becomes of them.
std::pair<std::filesystem::path, const char*> screenshot_folder() {
    if (const char* kept = std::getenv("MURLA_KEEP_SHOTS"); kept != nullptr && *kept != '\0') {
        std::error_code ignored;
        std::filesystem::create_directories(kept, ignored);
        return {kept, "kept"};
    }
    static const TempFolder made;
    return {made.path(), "removed when the program ends; MURLA_KEEP_SHOTS=DIR keeps the screenshots"};
}

}  // namespace

std::vector<WindowInfo> all_windows() {
    XSetErrorHandler(ignore_errors);
    auto display = open();
    if (!display) return {};
    std::vector<WindowInfo> windows;
    walk(display.get(), DefaultRootWindow(display.get()), [&](Window w) { windows.push_back(describe(display.get(), w)); });
    return windows;
}

std::optional<WindowInfo> find_window(const std::string& name, const std::string& res_class) {
    for (auto& window : all_windows()) {
        if (window.name == name && (res_class.empty() || window.res_class == res_class)) return window;
    }
    return std::nullopt;
}

std::vector<WindowInfo> mapped_windows_titled(const std::string& title) {
    std::vector<WindowInfo> found;
    for (auto& window : all_windows()) {
        if (window.name == title && window.mapped) found.push_back(std::move(window));
    }
    return found;
}

bool is_inside(unsigned long window, unsigned long ancestor) {
    XSetErrorHandler(ignore_errors);
    auto display = open();
    if (!display) return false;
    for (Window at = window; at != 0;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display.get(), at, &root, &parent, &children, &count)) return false;
        if (children != nullptr) XFree(children);
        if (parent == ancestor) return true;
        if (parent == root) return false;
        at = parent;
    }
    return false;
}

std::optional<WindowInfo> window_info(unsigned long id) {
    XSetErrorHandler(ignore_errors);
    auto display = open();
    if (!display) return std::nullopt;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display.get(), id, &attributes)) return std::nullopt;
    return describe(display.get(), id);
}

std::optional<Rgb> pixel_at(int x, int y) {
    auto display = open();
    if (!display) return std::nullopt;
    XImage* image = XGetImage(display.get(), DefaultRootWindow(display.get()), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return Rgb{static_cast<std::uint8_t>((pixel >> 16) & 0xff), static_cast<std::uint8_t>((pixel >> 8) & 0xff),
               static_cast<std::uint8_t>(pixel & 0xff)};
}

bool area_holds_colour(int x, int y, int width, int height, Rgb colour) {
    auto display = open();
    if (!display || width <= 0 || height <= 0) return false;
    XImage* image = XGetImage(display.get(), DefaultRootWindow(display.get()), x, y, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    const unsigned long wanted = (static_cast<unsigned long>(colour.red) << 16) |
                                 (static_cast<unsigned long>(colour.green) << 8) | colour.blue;
    bool found = false;
    for (int row = 0; row < height && !found; ++row) {
        for (int column = 0; column < width && !found; ++column) {
            found = (XGetPixel(image, column, row) & 0xffffff) == wanted;
        }
    }
    XDestroyImage(image);
    return found;
}

bool save_screenshot(const std::string& name) {
    const auto [folder, fate] = screenshot_folder();
    const std::string path = (folder / name).string();
    const bool saved = save_screen_png(path);
    std::printf("screenshot %s: %s (%s)\n", saved ? "saved" : "NOT saved", path.c_str(), fate);
    std::fflush(stdout);
    return saved;
}

void resize_window(unsigned long id, int width, int height) {
    auto display = open();
    if (!display) return;
    XResizeWindow(display.get(), id, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display.get(), False);
}

void ask_to_close(unsigned long id) {
    auto display = open();
    if (!display) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display.get(), id, False, NoEventMask, &event);
    XSync(display.get(), False);
}

}  // namespace murla::testing::x11
