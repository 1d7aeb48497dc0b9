#include "desktop/desktop_menu.h"
#include "desktop/desktop_menu_gtk.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/gdk_images.h"
#include "desktop/main_loop.h"

namespace murla::desktop {
namespace {

constexpr const char* id_key = "murla-menu-id";
constexpr const char* handler_key = "murla-menu-handler";

// What `watch_menus` was given; filled once on the main thread, read there only.
MenuWatch* watch = nullptr;
// The "Recent activity" submenu of the menu set last (one reference held), or null.
GtkWidget* recent_submenu = nullptr;

// --- Menus and entries ---------------------------------------------------------------------------

void destroy_menu(GtkWidget* menu) {
    auto destroy = [menu] {
        gtk_widget_destroy(menu);
        g_object_unref(menu);
    };
    if (on_main_thread()) {
        destroy();
    } else {
        run_on_main_thread(destroy);
    }
}

class DesktopMenu final : public Menu {
public:
    explicit DesktopMenu(GtkWidget* menu) : hold_(menu, destroy_menu) {}
    const GtkMenuHold& hold() const { return hold_; }

private:
    GtkMenuHold hold_;
};

// An item or separator as made, before a menu holds it. A submenu's rows become widgets only when
// the submenu first opens: most of a big menu sits in submenus that a person never opens before
// the next rebuild, and making and dropping widgets is most of the menu's cost.
struct Row {
    bool separator = false;
    std::string id;
    std::string label;
    bool enabled = true;
    std::optional<RgbaImage> icon;
};

class DesktopEntry final : public MenuEntry {
public:
    // A row, made into widgets when it is placed in a menu that shows its rows.
    explicit DesktopEntry(Row row) : row_(std::move(row)) {}
    // A submenu: its item and its (empty) menu, made at once.
    DesktopEntry(GtkWidget* item, GtkWidget* submenu) : item_(item), submenu_(submenu) { g_object_ref_sink(item_); }
    ~DesktopEntry() override {
        if (item_ == nullptr) return;
        // A submenu never placed goes with everything in it (its own popup window too).
        if (!placed_) gtk_widget_destroy(item_);
        g_object_unref(item_);
    }
    GtkWidget* item() const { return item_; }
    GtkWidget* submenu() const { return submenu_; }
    Row& row() { return row_; }
    void placed() { placed_ = true; }

private:
    Row row_;
    GtkWidget* item_ = nullptr;
    GtkWidget* submenu_ = nullptr;  // owned by the item; null for rows
    bool placed_ = false;
};

// The top-level menu above a menu or submenu.
GtkWidget* top_level_menu(GtkWidget* menu) {
    while (menu != nullptr && GTK_IS_MENU(menu)) {
        GtkWidget* attach = gtk_menu_get_attach_widget(GTK_MENU(menu));
        if (attach == nullptr) return menu;
        GtkWidget* parent = gtk_widget_get_parent(attach);
        if (parent == nullptr || !GTK_IS_MENU(parent)) return menu;
        menu = parent;
    }
    return menu;
}

void on_item_activate(GtkMenuItem* item, gpointer) {
    const auto* id = static_cast<const std::string*>(g_object_get_data(G_OBJECT(item), id_key));
    GtkWidget* top = top_level_menu(gtk_widget_get_parent(GTK_WIDGET(item)));
    if (id == nullptr || top == nullptr) return;
    const auto* handler =
        static_cast<const std::shared_ptr<const MenuEventHandler>*>(g_object_get_data(G_OBJECT(top), handler_key));
    if (handler != nullptr && *handler && **handler) (**handler)(*id);
}

// Whether the point at root coordinates (x, y) lies in the part of `window` that shows: inside it
// and inside every window above it up to its top level. A menu too long for the screen scrolls
// its rows through a window between its two scroll arrows; the rows under an arrow are hidden.
bool shows_point(GdkWindow* window, double x, double y) {
    for (GdkWindow* at = window; at != nullptr && gdk_window_get_window_type(at) != GDK_WINDOW_ROOT;
         at = gdk_window_get_parent(at)) {
        int left = 0;
        int top = 0;
        gdk_window_get_origin(at, &left, &top);
        if (x < left || y < top || x >= left + gdk_window_get_width(at) || y >= top + gdk_window_get_height(at)) {
            return false;
        }
        if (at == gdk_window_get_toplevel(at)) break;
    }
    return true;
}

// The child of `menu` that shows under the pointer at root coordinates (x, y), with its position;
// null when the pointer is over none (over a scroll arrow, a border, outside).
GtkWidget* child_at(GtkWidget* menu, double x, double y, std::uint64_t& position) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    GtkWidget* found = nullptr;
    std::uint64_t index = 0;
    for (GList* node = children; node != nullptr; node = node->next, ++index) {
        GtkWidget* child = GTK_WIDGET(node->data);
        GdkWindow* window = gtk_widget_get_window(child);
        if (window == nullptr || !gtk_widget_get_visible(child) || !shows_point(window, x, y)) continue;
        int origin_x = 0;
        int origin_y = 0;
        gdk_window_get_origin(window, &origin_x, &origin_y);
        GtkAllocation box;
        gtk_widget_get_allocation(child, &box);
        const double left = origin_x + box.x;
        const double top = origin_y + box.y;
        if (x >= left && x < left + box.width && y >= top && y < top + box.height) {
            found = child;
            position = index;
            break;
        }
    }
    g_list_free(children);
    return found;
}

// GTK activates the item under the pointer when any button is released over it; a right click
// stops here instead. On a row of the marked "Recent activity" it is reported, and the whole menu
// closes; anywhere else it does nothing and the menu stays open.
gboolean on_button_release(GtkWidget* menu, GdkEventButton* event, gpointer) {
    if (event->button != 3) return FALSE;
    if (menu != recent_submenu) return TRUE;
    std::uint64_t position = 0;
    if (child_at(menu, event->x_root, event->y_root, position) == nullptr) return TRUE;
    if (watch != nullptr && watch->recent_right_click) watch->recent_right_click(position);
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(top_level_menu(menu)));
    return TRUE;
}

void on_top_menu_show(GtkWidget*, gpointer) {
    if (watch != nullptr && watch->opened) watch->opened();
}

void on_top_menu_hide(GtkWidget*, gpointer) {
    if (watch != nullptr && watch->closed) watch->closed();
}

GtkWidget* new_menu(bool top_level) {
    GtkWidget* menu = gtk_menu_new();
    g_signal_connect(menu, "button-release-event", G_CALLBACK(on_button_release), nullptr);
    if (top_level) {
        // Only the top-level popup counts as the menu being open: submenus open and close while
        // the pointer moves.
        g_signal_connect(menu, "show", G_CALLBACK(on_top_menu_show), nullptr);
        g_signal_connect(menu, "hide", G_CALLBACK(on_top_menu_hide), nullptr);
    }
    return menu;
}

void free_id(gpointer id) { delete static_cast<std::string*>(id); }

// An item showing its label, with its icon beside it when it has one. A plain item holds its
// label alone: most of a big menu is plain rows, and every widget less counts there.
GtkWidget* new_item(std::string_view id, std::string_view label, const RgbaImage* icon) {
    GtkWidget* image = nullptr;
    if (icon != nullptr) {
        GdkPixbuf* pixbuf = pixbuf_from_rgba(*icon);
        image = gtk_image_new_from_pixbuf(pixbuf);
        g_object_unref(pixbuf);
    }
    GtkWidget* item = gtk_menu_item_new();
    // Plain text: no markup, no mnemonic, so '_' shows as it is.
    GtkWidget* text = gtk_label_new(shown_menu_label(label).c_str());
    gtk_label_set_xalign(GTK_LABEL(text), 0.0F);
    gtk_widget_show(text);
    if (image == nullptr) {
        gtk_container_add(GTK_CONTAINER(item), text);
    } else {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), text, TRUE, TRUE, 0);
        gtk_widget_show(image);
        gtk_widget_show(box);
        gtk_container_add(GTK_CONTAINER(item), box);
    }
    gtk_widget_show(item);
    g_object_set_data_full(G_OBJECT(item), id_key, new std::string(id), free_id);
    return item;
}

// The widget of a row.
GtkWidget* row_widget(const Row& row) {
    if (row.separator) {
        GtkWidget* separator = gtk_separator_menu_item_new();
        gtk_widget_show(separator);
        return separator;
    }
    GtkWidget* item = new_item(row.id, row.label, row.icon ? &*row.icon : nullptr);
    gtk_widget_set_sensitive(item, row.enabled ? TRUE : FALSE);
    g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), nullptr);
    return item;
}

// The rows a submenu holds until it first opens; none once it has.
using WaitingRows = std::vector<Row>;
constexpr const char* waiting_key = "murla-waiting-rows";

void free_waiting(gpointer rows) { delete static_cast<WaitingRows*>(rows); }

// Places a row in `menu`: at once, or, in a submenu that has not opened yet, when it opens.
void place_row(GtkWidget* menu, Row row) {
    if (auto* waiting = static_cast<WaitingRows*>(g_object_get_data(G_OBJECT(menu), waiting_key))) {
        waiting->push_back(std::move(row));
        return;
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), row_widget(row));
}

// Makes the waiting rows of a submenu into widgets, once.
void fill(GtkWidget* submenu) {
    auto* waiting = static_cast<WaitingRows*>(g_object_steal_data(G_OBJECT(submenu), waiting_key));
    if (waiting == nullptr) return;
    for (const Row& row : *waiting) gtk_menu_shell_append(GTK_MENU_SHELL(submenu), row_widget(row));
    delete waiting;
}

// The submenu's item is selected (by the pointer or the keyboard) before the submenu opens.
void on_submenu_item_select(GtkMenuItem* item, gpointer) {
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(item)) fill(submenu);
}

// The icon's bytes as an image, checked now so that a bad icon fails the build, not the showing.
Result<RgbaImage> icon_image(const MenuIcon& icon) {
    RgbaImage image{static_cast<int>(icon.width), static_cast<int>(icon.height),
                    std::vector<std::uint8_t>(icon.rgba.begin(), icon.rgba.end())};
    if (!image.well_formed()) return fail("the menu icon is not width x height x 4 bytes");
    return image;
}

class DesktopMenuShell final : public MenuShell {
public:
    Result<MenuPtr> make_menu() override {
        if (!on_main_thread()) return fail("menus are made on the main thread only");
        GtkWidget* menu = new_menu(true);
        g_object_ref_sink(menu);
        return MenuPtr(std::make_unique<DesktopMenu>(menu));
    }

    Result<MenuEntryPtr> make_item(std::string_view id, std::string_view label, bool enabled) override {
        if (!on_main_thread()) return fail("menus are made on the main thread only");
        return MenuEntryPtr(std::make_unique<DesktopEntry>(Row{false, std::string(id), std::string(label), enabled, {}}));
    }

    Result<MenuEntryPtr> make_icon_item(std::string_view id, std::string_view label, bool enabled,
                                        const MenuIcon& icon) override {
        if (!on_main_thread()) return fail("menus are made on the main thread only");
        Result<RgbaImage> image = icon_image(icon);
        if (!image) return std::move(image).take_error();
        return MenuEntryPtr(std::make_unique<DesktopEntry>(
            Row{false, std::string(id), std::string(label), enabled, std::move(image).value()}));
    }

    Result<MenuEntryPtr> make_submenu(std::string_view id, std::string_view label, const MenuIcon* icon) override {
        if (!on_main_thread()) return fail("menus are made on the main thread only");
        std::optional<RgbaImage> image;
        if (icon != nullptr) {
            Result<RgbaImage> checked = icon_image(*icon);
            if (!checked) return std::move(checked).take_error();
            image = std::move(checked).value();
        }
        GtkWidget* item = new_item(id, label, image ? &*image : nullptr);
        GtkWidget* submenu = new_menu(false);
        g_object_set_data_full(G_OBJECT(submenu), waiting_key, new WaitingRows(), free_waiting);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
        g_signal_connect(item, "select", G_CALLBACK(on_submenu_item_select), nullptr);
        return MenuEntryPtr(std::make_unique<DesktopEntry>(item, submenu));
    }

    Result<MenuEntryPtr> make_separator() override {
        if (!on_main_thread()) return fail("menus are made on the main thread only");
        return MenuEntryPtr(std::make_unique<DesktopEntry>(Row{true, {}, {}, true, {}}));
    }

    Result<void> append(Menu& menu, MenuEntryPtr entry) override {
        auto* target = dynamic_cast<DesktopMenu*>(&menu);
        if (target == nullptr) return fail("the menu is not one of the desktop's");
        return place(target->hold().get(), std::move(entry));
    }

    Result<void> append_to_submenu(MenuEntry& submenu, MenuEntryPtr entry) override {
        auto* target = dynamic_cast<DesktopEntry*>(&submenu);
        if (target == nullptr || target->submenu() == nullptr) return fail("the entry is no submenu of the desktop's");
        return place(target->submenu(), std::move(entry));
    }

private:
    static Result<void> place(GtkWidget* menu, MenuEntryPtr entry) {
        auto* placed = dynamic_cast<DesktopEntry*>(entry.get());
        if (placed == nullptr) return fail("the entry is not one of the desktop's");
        if (placed->item() != nullptr) {
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), placed->item());
            placed->placed();
        } else {
            place_row(menu, std::move(placed->row()));
        }
        return {};
    }
};

}  // namespace

std::string shown_menu_label(std::string_view label) {
    std::string shown;
    shown.reserve(label.size());
    for (std::size_t i = 0; i < label.size(); ++i) {
        shown.push_back(label[i]);
        if (label[i] == '&' && i + 1 < label.size() && label[i + 1] == '&') ++i;
    }
    return shown;
}

std::unique_ptr<MenuShell> make_desktop_menu_shell() { return std::make_unique<DesktopMenuShell>(); }

Result<void> watch_menus(MenuWatch given) {
    if (watch == nullptr) watch = new MenuWatch(std::move(given));
    return {};
}

Result<void> mark_recent_submenu(const Menu& menu, std::size_t position) {
    GtkWidget* found = nullptr;
    const auto* desktop = dynamic_cast<const DesktopMenu*>(&menu);
    if (desktop != nullptr) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(desktop->hold().get()));
        if (auto* node = g_list_nth(children, static_cast<guint>(position)); node != nullptr) {
            found = gtk_menu_item_get_submenu(GTK_MENU_ITEM(node->data));
        }
        g_list_free(children);
    }
    if (found != nullptr) g_object_ref(found);
    if (recent_submenu != nullptr) g_object_unref(recent_submenu);
    recent_submenu = found;
    if (desktop == nullptr) return fail("the menu is not one of the desktop's");
    return {};
}

void fill_submenu(GtkWidget* submenu) { fill(submenu); }

Result<void> read_menu_item_ids(const Menu&) { return {}; }

Result<void> walk_menu_items(const Menu&, std::vector<MenuCommandId>&) { return {}; }

GtkMenuHold desktop_menu_hold(const Menu& menu) {
    const auto* desktop = dynamic_cast<const DesktopMenu*>(&menu);
    return desktop != nullptr ? desktop->hold() : nullptr;
}

void set_menu_event_handler(GtkWidget* menu, std::shared_ptr<const MenuEventHandler> handler) {
    g_object_set_data_full(G_OBJECT(menu), handler_key, new std::shared_ptr<const MenuEventHandler>(std::move(handler)),
                           [](gpointer data) { delete static_cast<std::shared_ptr<const MenuEventHandler>*>(data); });
}

}  // namespace murla::desktop
