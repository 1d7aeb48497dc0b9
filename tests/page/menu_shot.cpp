#include "page/menu_shot.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

#include "desktop/dark_theme_gtk.h"
#include "desktop/desktop_menu.h"
#include "desktop/desktop_menu_gtk.h"
#include "support/wait_limit.h"
#include "tray/refresh_tray.h"
#include "tray/tray_menu.h"

namespace murla::test {
namespace {

using Clock = std::chrono::steady_clock;

bool pump_until(const std::function<bool()>& done) {
    const auto end = Clock::now() + murla::testing::ready_limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        while (g_main_context_iteration(nullptr, FALSE)) {}
        g_usleep(2000);
    }
    return true;
}

tray::TrayModel sample_model(bool dark) {
    tray::TrayModel model;
    model.light = status::Light::Syncing;
    model.dark_theme = dark;
    model.daemon_connected = true;
    model.tooltip = "Murla: syncing";
    model.roots.push_back({"7f3a9c2e41d84b0f", "Documents", "Documents: synced", true, false, status::Light::Synced});
    model.roots.push_back({"2b8e5d1c90f64a37", "Photos", "Photos: sending 12 files", true, false,
                           status::Light::Syncing});
    model.recent.push_back({"15:07 sent report.odt", "/home/ana/Documents", "/home/ana/Documents/report.odt"});
    model.conflicts.push_back({"14:00 plan.txt from laptop", "7f3a9c2e41d84b0f", 5});
    return model;
}

double luma(const guchar* pixel) { return 0.2126 * pixel[0] + 0.7152 * pixel[1] + 0.0722 * pixel[2]; }

// The first image shown among the menu's top-level items.
GtkWidget* first_symbol(GtkWidget* menu) {
    GtkWidget* found = nullptr;
    std::function<void(GtkWidget*)> look = [&](GtkWidget* widget) {
        if (found != nullptr) return;
        if (GTK_IS_IMAGE(widget) && gtk_widget_get_mapped(widget)) {
            found = widget;
            return;
        }
        if (!GTK_IS_CONTAINER(widget)) return;
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* node = children; node != nullptr; node = node->next) look(GTK_WIDGET(node->data));
        g_list_free(children);
    };
    look(menu);
    return found;
}

}  // namespace

MenuLook shoot_tray_menu(bool desktop_prefers_dark, const std::string& png_path) {
    MenuLook look;
    std::unique_ptr<desktop::MenuShell> shell = desktop::make_desktop_menu_shell();
    desktop::GtkMenuHold shown;  // a share that outlives the refresh's own
    tray::RefreshParts<desktop::MenuPtr> parts;
    parts.paint_icon = [](status::Light) { return std::vector<std::uint8_t>(); };
    parts.set_image = [](const std::vector<std::uint8_t>&, int, int) -> Result<void> { return {}; };
    parts.set_tooltip = [](const std::string&) -> Result<void> { return {}; };
    parts.apply_dark_theme = desktop::apply_dark_theme;
    parts.build_menu = [&shell](const tray::TrayModel& model,
                                std::uint64_t generation) -> Result<tray::BuiltMenu<desktop::MenuPtr>> {
        Result<tray::TrayMenu> built = tray::build_tray_menu(*shell, model, generation);
        if (!built) return std::move(built).take_error();
        return tray::BuiltMenu<desktop::MenuPtr>{std::move(built->menu), built->recent_position};
    };
    parts.set_menu = [&shown](const desktop::MenuPtr& menu) -> Result<void> {
        shown = desktop::desktop_menu_hold(*menu);
        return {};
    };
    parts.find_recent_activity_submenu = [](const desktop::MenuPtr&, std::size_t) {};
    parts.read_menu_item_ids = [](const desktop::MenuPtr&) {};
    parts.log = [&look](std::string_view line) { look.error = std::string(line); };
    tray::refresh_tray(tray::TrayRefresh{sample_model(desktop_prefers_dark), true, {}}, parts);
    if (!shown) return {look.error.empty() ? "no menu was set" : look.error, 0, 0};

    GtkWidget* menu = shown.get();
    // Counts the menu window's drawings: its pixels are read once one has ended.
    int drawn = 0;
    const gulong watch = g_signal_connect_after(gtk_widget_get_toplevel(menu), "draw",
                                                G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer count) -> gboolean {
                                                    ++*static_cast<int*>(count);
                                                    return FALSE;
                                                }),
                                                &drawn);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, nullptr, nullptr, 0, GDK_CURRENT_TIME);
    G_GNUC_END_IGNORE_DEPRECATIONS
    const bool shown_and_drawn =
        pump_until([&] { return gtk_widget_get_mapped(menu) && first_symbol(menu) != nullptr && drawn > 0; });
    g_signal_handler_disconnect(gtk_widget_get_toplevel(menu), watch);
    if (!shown_and_drawn) return {"the menu did not open", 0, 0};
    // Everything drawn has reached the X server before its pixels are read.
    gdk_display_sync(gtk_widget_get_display(menu));

    GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(menu));
    const int width = gdk_window_get_width(window);
    const int height = gdk_window_get_height(window);
    GdkPixbuf* pixels = gdk_pixbuf_get_from_window(window, 0, 0, width, height);
    if (pixels == nullptr) {
        look.error = "cannot read the menu's pixels";
    } else {
        if (!png_path.empty() && !gdk_pixbuf_save(pixels, png_path.c_str(), "png", nullptr, nullptr)) {
            look.error = "cannot write " + png_path;
        }
        GtkWidget* symbol = first_symbol(menu);
        GtkAllocation box;
        gtk_widget_get_allocation(symbol, &box);
        int x = 0;
        int y = 0;
        gtk_widget_translate_coordinates(symbol, gtk_widget_get_toplevel(menu), 0, 0, &x, &y);
        const int stride = gdk_pixbuf_get_rowstride(pixels);
        const int channels = gdk_pixbuf_get_n_channels(pixels);
        const guchar* data = gdk_pixbuf_get_pixels(pixels);
        auto at = [&](int px, int py) { return data + py * stride + px * channels; };
        // The background: just left of the symbol, in the item's own padding.
        look.background = luma(at(std::max(0, x - 3), y + box.height / 2));
        double farthest = -1;
        for (int py = y; py < std::min(height, y + box.height); ++py) {
            for (int px = x; px < std::min(width, x + box.width); ++px) {
                const double value = luma(at(px, py));
                if (std::abs(value - look.background) > farthest) {
                    farthest = std::abs(value - look.background);
                    look.symbol = value;
                }
            }
        }
        g_object_unref(pixels);
    }
    gtk_menu_popdown(GTK_MENU(menu));
    pump_until([&] { return !gtk_widget_get_mapped(menu); });
    return look;
}

}  // namespace murla::test
