#include "platform/status_icon.h"

#include <gtk/gtk.h>

#include "platform/gdk_images.h"
#include "platform/main_loop.h"

namespace murla::platform {
namespace {

// GtkStatusIcon is deprecated in GTK 3 in favour of the D-Bus StatusNotifierItem, but it is the
// toolkit's own road to an XEmbed notification area, which is what the tray uses on Linux.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

class GtkTrayIcon final : public StatusIcon {
public:
    GtkTrayIcon(std::string id, GtkStatusIcon* icon) : id_(std::move(id)), icon_(icon) {}

    ~GtkTrayIcon() override {
        GtkStatusIcon* icon = icon_;
        if (on_main_thread()) {
            g_object_unref(icon);
        } else {
            run_on_main_thread([icon] { g_object_unref(icon); });
        }
    }

    const std::string& id() const override { return id_; }

    Result<void> set_image(const RgbaImage& image) override {
        GdkPixbuf* pixbuf = pixbuf_from_rgba(image);
        if (pixbuf == nullptr) return fail("the icon's image is not width x height x 4 bytes");
        gtk_status_icon_set_from_pixbuf(icon_, pixbuf);
        g_object_unref(pixbuf);
        return {};
    }

    Result<void> set_tooltip(const std::string& text) override {
        gtk_status_icon_set_tooltip_text(icon_, text.c_str());
        return {};
    }

    std::string tooltip() const override {
        gchar* text = gtk_status_icon_get_tooltip_text(icon_);
        std::string out = text != nullptr ? text : "";
        g_free(text);
        return out;
    }

    bool embedded() const override { return gtk_status_icon_is_embedded(icon_) != FALSE; }

private:
    std::string id_;
    GtkStatusIcon* icon_;
};

}  // namespace

Result<std::shared_ptr<StatusIcon>> make_status_icon(std::string id, const RgbaImage& image, std::string tooltip) {
    if (!desktop_started()) return fail("the desktop is not started");
    if (!on_main_thread()) return fail("the notification-area icon is made on the main thread only");
    GdkPixbuf* pixbuf = pixbuf_from_rgba(image);
    if (pixbuf == nullptr) return fail("the icon's image is not width x height x 4 bytes");
    GtkStatusIcon* icon = gtk_status_icon_new_from_pixbuf(pixbuf);
    g_object_unref(pixbuf);
    gtk_status_icon_set_name(icon, id.c_str());
    gtk_status_icon_set_title(icon, id.c_str());
    gtk_status_icon_set_tooltip_text(icon, tooltip.c_str());
    gtk_status_icon_set_visible(icon, TRUE);
    return std::shared_ptr<StatusIcon>(std::make_shared<GtkTrayIcon>(std::move(id), icon));
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace murla::platform
