#include "desktop/desktop_menu.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/desktop_menu_gtk.h"
#include "desktop/main_loop.h"
#include "desktop/menu_watch.h"
#include "desktop/status_icon.h"
#include "support/wait_limit.h"

namespace murla::desktop {
namespace {

using namespace std::chrono_literals;

TEST(ShownMenuLabel, DoubledAmpersandsShowOnceAndEverythingElseAsItIs) {
    const std::pair<const char*, const char*> cases[] = {
        {"Tom && Jerry", "Tom & Jerry"}, {"&&&&", "&&"}, {"&&&", "&&"},     {"&", "&"},
        {"a_b __c", "a_b __c"},          {"<b>x</b>", "<b>x</b>"}, {"", ""},
    };
    for (const auto& [label, shown] : cases) EXPECT_EQ(shown_menu_label(label), shown) << label;
}

// Runs the main loop until `done` holds, for at most the tests' limit.
bool pump_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + murla::testing::ready_limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        if (!done()) g_usleep(2000);
    }
    return true;
}

void pump() {
    for (int i = 0; i < 20; ++i) {
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
        g_usleep(1000);
    }
}

std::vector<GtkWidget*> children_of(GtkWidget* menu) {
    std::vector<GtkWidget*> out;
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* node = children; node != nullptr; node = node->next) out.push_back(GTK_WIDGET(node->data));
    g_list_free(children);
    return out;
}

// One line per entry as a person sees it: the label's text, "(greyed)", "[image WxH]" when an
// image shows beside it, and the submenu's entries indented below.
void describe(GtkWidget* menu, int depth, std::string& out) {
    for (GtkWidget* child : children_of(menu)) {
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ');
        if (GTK_IS_SEPARATOR_MENU_ITEM(child)) {
            out += "---\n";
            continue;
        }
        std::string text;
        std::string image;
        GtkWidget* inside = gtk_bin_get_child(GTK_BIN(child));
        const std::vector<GtkWidget*> parts = GTK_IS_CONTAINER(inside) ? children_of(inside) : std::vector{inside};
        for (GtkWidget* part : parts) {
            if (GTK_IS_LABEL(part)) {
                text = gtk_label_get_text(GTK_LABEL(part));
                EXPECT_FALSE(gtk_label_get_use_underline(GTK_LABEL(part)));
                EXPECT_FALSE(gtk_label_get_use_markup(GTK_LABEL(part)));
            }
            if (GTK_IS_IMAGE(part) && gtk_widget_get_visible(part)) {
                GdkPixbuf* pixbuf = gtk_image_get_pixbuf(GTK_IMAGE(part));
                image = " [image " + std::to_string(gdk_pixbuf_get_width(pixbuf)) + "x" +
                        std::to_string(gdk_pixbuf_get_height(pixbuf)) + "]";
            }
        }
        out += text + image + (gtk_widget_get_sensitive(child) ? "" : " (greyed)") + "\n";
        if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(child))) {
            fill_submenu(submenu);
            describe(submenu, depth + 1, out);
        }
    }
}

// What the menus report, written down.
struct Watched {
    int opened = 0;
    int closed = 0;
    std::vector<std::uint64_t> right_clicks;
    std::vector<std::string> clicks;
};

Watched& watched() {
    static Watched& kept = *new Watched();
    return kept;
}

class DesktopMenu : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_desktop().ok()) << "the test needs a display";
        // The desktop says menus show no images; the tray's show theirs all the same.
        g_object_set(gtk_settings_get_default(), "gtk-menu-images", FALSE, nullptr);
        MenuWatch watch;
        watch.opened = [] { ++watched().opened; };
        watch.closed = [] { ++watched().closed; };
        watch.recent_right_click = [](std::uint64_t position) { watched().right_clicks.push_back(position); };
        ASSERT_TRUE(watch_menus(std::move(watch)).ok());
        watched() = {};
        shell = make_desktop_menu_shell();
        icon.assign(16 * 16 * 4, 0);
        for (std::size_t i = 3; i < icon.size(); i += 4) icon[i] = 255;
    }

    void TearDown() override {
        if (menu) {
            gtk_menu_shell_deactivate(GTK_MENU_SHELL(top()));
            pump();
        }
    }

    // A notification-area icon of the test's own; null (and a failure) when none can be made.
    static std::shared_ptr<StatusIcon> make_icon() {
        const RgbaImage white{64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 255)};
        auto made = make_status_icon("murla-test", white, "Murla");
        EXPECT_TRUE(made.ok()) << made.error();
        return made.ok() ? *made : nullptr;
    }

    static void raise_when_destroyed(GtkWidget* menu, bool& flag) {
        const auto raise = +[](GtkWidget*, gpointer raised) { *static_cast<bool*>(raised) = true; };
        g_signal_connect(menu, "destroy", G_CALLBACK(raise), &flag);
    }

    MenuEntryPtr entry(Result<MenuEntryPtr> made) {
        EXPECT_TRUE(made.ok()) << made.error();
        return std::move(made).value();
    }

    // "Quit", separator, "Recent activity" with three rows (or the greyed "recent:none"),
    // "Conflicts" with one row, "Settings…" with an icon.
    void build(int recent_rows = 3) {
        auto made = shell->make_menu();
        ASSERT_TRUE(made.ok()) << made.error();
        menu = std::move(made).value();
        const MenuIcon symbol{icon, 16, 16};
        ASSERT_TRUE(shell->append(*menu, entry(shell->make_icon_item("quit", "Quit Murla Tray", true, symbol))).ok());
        ASSERT_TRUE(shell->append(*menu, entry(shell->make_separator())).ok());
        MenuEntryPtr recent = entry(shell->make_submenu("recent", "Recent activity", &symbol));
        for (int i = 0; i < recent_rows; ++i) {
            const std::string id = "recent:1:" + std::to_string(i);
            ASSERT_TRUE(shell->append_to_submenu(*recent, entry(shell->make_item(id, "row_" + std::to_string(i), true))).ok());
        }
        if (recent_rows == 0) {
            ASSERT_TRUE(shell->append_to_submenu(*recent, entry(shell->make_item("recent:none", "No daemon is running to ask", false))).ok());
        }
        ASSERT_TRUE(shell->append(*menu, std::move(recent)).ok());
        MenuEntryPtr conflicts = entry(shell->make_submenu("menu:conflicts", "Conflicts (1)", nullptr));
        ASSERT_TRUE(shell->append_to_submenu(*conflicts, entry(shell->make_item("conflict:r:5", "Tom && Jerry", true))).ok());
        ASSERT_TRUE(shell->append(*menu, std::move(conflicts)).ok());
        ASSERT_TRUE(shell->append(*menu, entry(shell->make_icon_item("settings", "Settings…", true, symbol))).ok());
        set_menu_event_handler(top(), std::make_shared<const MenuEventHandler>(
                                          [](std::string id) { watched().clicks.push_back(std::move(id)); }));
    }

    GtkWidget* top() const { return desktop_menu_hold(*menu).get(); }
    GtkWidget* item(std::size_t position) const { return children_of(top()).at(position); }
    // A submenu, with its rows made (they are made when it first opens).
    GtkWidget* submenu(std::size_t position) const {
        GtkWidget* inside = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item(position)));
        fill_submenu(inside);
        return inside;
    }

    // Opens the menu at the pointer as a click with no event of its own would.
    void open() {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_menu_popup(GTK_MENU(top()), nullptr, nullptr, nullptr, nullptr, 0, GDK_CURRENT_TIME);
        G_GNUC_END_IGNORE_DEPRECATIONS
        ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(top()); }));
    }

    void open_submenu(std::size_t position) {
        gtk_menu_shell_select_item(GTK_MENU_SHELL(top()), item(position));
        ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(submenu(position)); }));
    }

    // A release of `button` over row `row` of `menu`, as the desktop delivers it.
    static gboolean release(GtkWidget* menu, std::size_t row, guint button) {
        GtkWidget* target = children_of(menu).at(row);
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gtk_widget_get_window(target), &x, &y);
        GtkAllocation box;
        gtk_widget_get_allocation(target, &box);
        GdkEvent* event = gdk_event_new(GDK_BUTTON_RELEASE);
        event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(menu)));
        event->button.button = button;
        event->button.x_root = x + box.x + box.width / 2.0;
        event->button.y_root = y + box.y + box.height / 2.0;
        gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        const gboolean stopped = gtk_widget_event(menu, event);
        gdk_event_free(event);
        return stopped;
    }

    std::unique_ptr<MenuShell> shell;
    std::vector<std::uint8_t> icon;
    MenuPtr menu;
};

TEST_F(DesktopMenu, ShowsPlainLabelsImagesWhateverTheSettingAndGreyedItems) {
    build(0);
    std::string shown;
    describe(top(), 0, shown);
    EXPECT_EQ(shown,
              "Quit Murla Tray [image 16x16]\n"
              "---\n"
              "Recent activity [image 16x16]\n"
              "  No daemon is running to ask (greyed)\n"
              "Conflicts (1)\n"
              "  Tom & Jerry\n"
              "Settings… [image 16x16]\n");
}

TEST_F(DesktopMenu, ASubmenusRowsAreMadeWhenItFirstOpens) {
    build();
    GtkWidget* recent = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item(2)));
    EXPECT_EQ(children_of(recent).size(), 0u);
    open();
    gtk_menu_shell_select_item(GTK_MENU_SHELL(top()), item(2));
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(recent); }));
    EXPECT_EQ(children_of(recent).size(), 3u);
    pump();
    for (GtkWidget* row : children_of(recent)) EXPECT_TRUE(gtk_widget_get_mapped(row));
}

TEST_F(DesktopMenu, ThereAreNoNativeCommandIdsToRead) {
    build();
    EXPECT_TRUE(read_menu_item_ids(*menu).ok());
    std::vector<MenuCommandId> rows;
    EXPECT_TRUE(walk_menu_items(*menu, rows).ok());
    EXPECT_TRUE(rows.empty());
}

TEST_F(DesktopMenu, AnActivatedItemHandsItsIdToTheMenusHandler) {
    build();
    gtk_menu_item_activate(GTK_MENU_ITEM(children_of(submenu(3)).at(0)));
    gtk_menu_item_activate(GTK_MENU_ITEM(item(4)));
    gtk_menu_item_activate(GTK_MENU_ITEM(children_of(submenu(2)).at(2)));
    EXPECT_EQ(watched().clicks, (std::vector<std::string>{"conflict:r:5", "settings", "recent:1:2"}));
}

TEST_F(DesktopMenu, OnlyTheTopLevelMenuOpensAndClosesIt) {
    build();
    open();
    EXPECT_EQ(watched().opened, 1);
    open_submenu(2);
    open_submenu(3);  // the pointer moves from one submenu to the next
    gtk_menu_shell_deselect(GTK_MENU_SHELL(top()));
    pump();
    EXPECT_EQ(watched().opened, 1);
    EXPECT_EQ(watched().closed, 0);
    gtk_menu_shell_deactivate(GTK_MENU_SHELL(top()));
    ASSERT_TRUE(pump_until([&] { return !gtk_widget_get_visible(top()); }));
    EXPECT_EQ(watched().closed, 1);
}

TEST_F(DesktopMenu, ARightClickOnARecentRowIsReportedClosesTheMenuAndActivatesNothing) {
    build();
    ASSERT_TRUE(mark_recent_submenu(*menu, 2).ok());
    open();
    open_submenu(2);
    EXPECT_TRUE(release(submenu(2), 1, 3));
    EXPECT_EQ(watched().right_clicks, (std::vector<std::uint64_t>{1}));
    ASSERT_TRUE(pump_until([&] { return !gtk_widget_get_visible(top()); }));
    pump();
    EXPECT_EQ(watched().clicks, std::vector<std::string>{});
}

TEST_F(DesktopMenu, ARightClickOnTheGreyedRecentRowIsReportedToo) {
    build(0);
    ASSERT_TRUE(mark_recent_submenu(*menu, 2).ok());
    open();
    open_submenu(2);
    EXPECT_TRUE(release(submenu(2), 0, 3));
    EXPECT_EQ(watched().right_clicks, (std::vector<std::uint64_t>{0}));
    ASSERT_TRUE(pump_until([&] { return !gtk_widget_get_visible(top()); }));
}

TEST_F(DesktopMenu, ARightClickElsewhereDoesNothingAndLeavesTheMenuOpen) {
    build();
    ASSERT_TRUE(mark_recent_submenu(*menu, 2).ok());
    open();
    open_submenu(3);
    EXPECT_TRUE(release(submenu(3), 0, 3));
    pump();
    EXPECT_TRUE(gtk_widget_get_visible(top()));
    EXPECT_TRUE(gtk_widget_get_visible(submenu(3)));
    EXPECT_EQ(watched().right_clicks, std::vector<std::uint64_t>{});
    EXPECT_EQ(watched().clicks, std::vector<std::string>{});

    // A position that is no submenu marks none: the Recent rows then report nothing either.
    ASSERT_TRUE(mark_recent_submenu(*menu, 0).ok());
    open_submenu(2);
    EXPECT_TRUE(release(submenu(2), 0, 3));
    pump();
    EXPECT_TRUE(gtk_widget_get_visible(top()));
    EXPECT_EQ(watched().right_clicks, std::vector<std::uint64_t>{});
}

TEST_F(DesktopMenu, AMenuReplacedWhileOpenLivesUntilItCloses) {
    const std::shared_ptr<StatusIcon> status_icon = make_icon();
    ASSERT_TRUE(status_icon);

    build();
    ASSERT_TRUE(status_icon->set_menu(*menu).ok());
    GtkWidget* first = top();
    bool first_destroyed = false;
    raise_when_destroyed(first, first_destroyed);
    open();
    menu.reset();  // the icon's share alone keeps it

    build();
    ASSERT_TRUE(status_icon->set_menu(*menu).ok());
    pump();
    EXPECT_FALSE(first_destroyed);
    EXPECT_TRUE(gtk_widget_get_visible(first));

    gtk_menu_shell_deactivate(GTK_MENU_SHELL(first));
    EXPECT_TRUE(pump_until([&] { return first_destroyed; }));

    // A menu that is not open goes at the next turn of the loop once it is replaced.
    GtkWidget* second = top();
    bool second_destroyed = false;
    raise_when_destroyed(second, second_destroyed);
    menu.reset();
    build();
    ASSERT_TRUE(status_icon->set_menu(*menu).ok());
    EXPECT_TRUE(pump_until([&] { return second_destroyed; }));
}

TEST_F(DesktopMenu, AReplacedMenuGoesBeforeTheJobsAlreadyWaiting) {
    const std::shared_ptr<StatusIcon> status_icon = make_icon();
    ASSERT_TRUE(status_icon);
    build();
    ASSERT_TRUE(status_icon->set_menu(*menu).ok());
    pump();
    bool destroyed = false;
    raise_when_destroyed(top(), destroyed);
    menu.reset();

    // Jobs queued before the menu is replaced, as refreshes pile up while the hub changes fast.
    int waiting_ran = 0;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(run_on_main_thread([&] { ++waiting_ran; }));
    build();
    ASSERT_TRUE(status_icon->set_menu(*menu).ok());
    EXPECT_FALSE(destroyed) << "not inside the turn that replaced it";

    g_main_context_iteration(nullptr, FALSE);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(waiting_ran, 0);
    EXPECT_TRUE(pump_until([&] { return waiting_ran == 3; }));
}

}  // namespace
}  // namespace murla::desktop
