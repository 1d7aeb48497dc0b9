#include "desktop/status_icon.h"

#include <gtk/gtk.h>

#include <utility>

#include "desktop/desktop_menu_gtk.h"
#include "desktop/gdk_images.h"
#include "desktop/main_loop.h"

namespace murla::desktop {
namespace {

// GtkStatusIcon is deprecated in GTK 3 in favour of the D-Bus StatusNotifierItem, but it is the
// toolkit's own road to an XEmbed notification area, which is what the tray uses on Linux.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

class GtkTrayIcon final : public StatusIcon {
public:
    GtkTrayIcon(std::string id, GtkStatusIcon* icon) : id_(std::move(id)), icon_(icon) {
        // The menu opens at a left click ("activate") and at a right click ("popup-menu").
        g_signal_connect(icon_, "activate", G_CALLBACK(on_click), this);
        g_signal_connect(icon_, "popup-menu", G_CALLBACK(on_popup_menu), this);
    }

    ~GtkTrayIcon() override {
        GtkStatusIcon* icon = icon_;
        g_signal_handlers_disconnect_by_data(icon, this);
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

    Result<void> set_menu(const Menu& menu) override {
        GtkMenuHold next = desktop_menu_hold(menu);
        if (!next) return fail("the menu is not one of the desktop's");
        desktop::set_menu_event_handler(next.get(), handler_);
        GtkMenuHold old = std::exchange(menu_, std::move(next));
        if (!old) return {};
        if (gtk_widget_get_visible(old.get())) {
            // Still open: its share goes when it closes, on a later turn of the loop (not inside
            // the menu's own signal).
            auto* kept = new GtkMenuHold(std::move(old));
            g_signal_connect_data(kept->get(), "hide", G_CALLBACK(+[](GtkWidget* menu, gpointer data) {
                                      g_signal_handlers_disconnect_by_data(menu, data);
                                      run_on_main_thread_first([data] { delete static_cast<GtkMenuHold*>(data); });
                                  }),
                                  kept, nullptr, G_CONNECT_AFTER);
        } else {
            // Taking a big menu apart costs about as much as building one: it happens on the next
            // turn of the loop, so that neither turn keeps the desktop waiting for long, and before
            // the jobs already queued, each of which may build a menu of its own.
            run_on_main_thread_first([old = std::move(old)] {});
        }
        return {};
    }

    void set_menu_event_handler(std::function<void(std::string id)> handler) override {
        handler_ = std::make_shared<const MenuEventHandler>(std::move(handler));
        if (menu_) desktop::set_menu_event_handler(menu_.get(), handler_);
    }

private:
    // Opens the menu beside the icon, as the notification area places it.
    void popup(guint button, guint32 time) {
        if (!menu_) return;
        gtk_menu_popup(GTK_MENU(menu_.get()), nullptr, nullptr, gtk_status_icon_position_menu, icon_, button, time);
    }

    static void on_click(GtkStatusIcon*, gpointer self) {
        static_cast<GtkTrayIcon*>(self)->popup(1, gtk_get_current_event_time());
    }
    static void on_popup_menu(GtkStatusIcon*, guint button, guint time, gpointer self) {
        static_cast<GtkTrayIcon*>(self)->popup(button, time);
    }

    GtkMenuHold menu_;
    std::shared_ptr<const MenuEventHandler> handler_;
    std::string id_;
    GtkStatusIcon* icon_;
};

// A GtkStatusIcon named (its window's WM_CLASS, by which a notification area may sort or find it)
// before GTK first shows it. GTK shows a new icon's window as the object is made; naming it after
// that takes the window down and makes it again while the notification area is still embedding
// the first one, and GDK then reports "gdk_window_thaw_toplevel_updates: assertion ... failed".
// The name is a property set at construction, and given to GTK before the icon's own
// construction step shows the window.
struct NamedStatusIcon {
    GtkStatusIcon parent;
    gchar* name;
};
struct NamedStatusIconClass {
    GtkStatusIconClass parent;
};
enum { named_status_icon_name_property = 1 };

G_DEFINE_TYPE(NamedStatusIcon, named_status_icon, GTK_TYPE_STATUS_ICON)

void named_status_icon_init(NamedStatusIcon* self) { self->name = nullptr; }

void named_status_icon_set_property(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
    if (id != named_status_icon_name_property) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        return;
    }
    auto* self = reinterpret_cast<NamedStatusIcon*>(object);
    g_free(self->name);
    self->name = g_value_dup_string(value);
}

void named_status_icon_constructed(GObject* object) {
    auto* self = reinterpret_cast<NamedStatusIcon*>(object);
    if (self->name != nullptr) gtk_status_icon_set_name(GTK_STATUS_ICON(object), self->name);
    G_OBJECT_CLASS(named_status_icon_parent_class)->constructed(object);
}

void named_status_icon_finalize(GObject* object) {
    g_free(reinterpret_cast<NamedStatusIcon*>(object)->name);
    G_OBJECT_CLASS(named_status_icon_parent_class)->finalize(object);
}

void named_status_icon_class_init(NamedStatusIconClass* type) {
    GObjectClass* object = G_OBJECT_CLASS(type);
    object->set_property = named_status_icon_set_property;
    object->constructed = named_status_icon_constructed;
    object->finalize = named_status_icon_finalize;
    g_object_class_install_property(
        object, named_status_icon_name_property,
        g_param_spec_string("wm-name", "WM name", "The icon window's WM_CLASS", nullptr,
                            static_cast<GParamFlags>(G_PARAM_WRITABLE | G_PARAM_CONSTRUCT_ONLY | G_PARAM_STATIC_STRINGS)));
}

}  // namespace

Result<std::shared_ptr<StatusIcon>> make_status_icon(std::string id, const RgbaImage& image, std::string tooltip) {
    if (!desktop_started()) return fail("the desktop is not started");
    if (!on_main_thread()) return fail("the notification-area icon is made on the main thread only");
    GdkPixbuf* pixbuf = pixbuf_from_rgba(image);
    if (pixbuf == nullptr) return fail("the icon's image is not width x height x 4 bytes");
    auto* icon = GTK_STATUS_ICON(
        g_object_new(named_status_icon_get_type(), "wm-name", id.c_str(), "pixbuf", pixbuf, nullptr));
    g_object_unref(pixbuf);
    gtk_status_icon_set_title(icon, id.c_str());
    gtk_status_icon_set_tooltip_text(icon, tooltip.c_str());
    gtk_status_icon_set_visible(icon, TRUE);
    return std::shared_ptr<StatusIcon>(std::make_shared<GtkTrayIcon>(std::move(id), icon));
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace murla::desktop
