// The tray's icon and menu on a real desktop: the icon in `trayer`, the menu opened, browsed and
// clicked with `xdotool`, the clipboard read with `xclip`.

#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files/shell_actions.h"
#include "hub/hub.h"
#include "hub/hub_cell.h"
#include "main/desktop_tray.h"
#include "main/tray_icon.h"
#include "desktop/desktop_menu.h"
#include "desktop/main_loop.h"
#include "desktop/status_icon.h"
#include "desktop/desktop_thread.h"
#include "tray/hub_loop.h"
#include "tray/kept_menus.h"
#include "tray/menu_clicks.h"
#include "tray/menu_flags.h"
#include "tray/menu_hooks.h"

namespace murla {
namespace {

using namespace std::chrono_literals;

// What the menu's clicks did, besides the clipboard.
struct Done {
    std::mutex mutex;
    std::vector<std::string> calls;
    void add(std::string call) {
        std::lock_guard held(mutex);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> get() {
        std::lock_guard held(mutex);
        return calls;
    }
    void clear() {
        std::lock_guard held(mutex);
        calls.clear();
    }
};
Done& done() {
    static Done& kept = *new Done();
    return kept;
}

// The tray as start-up sets it up, with actions that write down what they would do, except the
// clipboard, which is the desktop's.
tray::MenuApp test_actions() {
    auto actions = std::make_shared<tray::MenuActions>();
    actions->post_notice = [](std::string text) { done().add("notice " + text); };
    actions->open_window_at_tab = [](std::string tab) { done().add("window " + tab); };
    actions->exit = [](int code) { done().add("exit " + std::to_string(code)); };
    actions->run_on_main_thread = [](std::function<void()> job) { return desktop::run_on_main_thread(std::move(job)); };
    actions->open_root_folder = [](std::string_view id) -> Result<void> {
        done().add("folder " + std::string(id));
        return {};
    };
    actions->open_root_server = [](std::string_view id) -> Result<void> {
        done().add("server " + std::string(id));
        return {};
    };
    actions->reveal_path_in_root = [](const std::filesystem::path&, const std::filesystem::path& item) -> Result<void> {
        done().add("reveal " + item.string());
        return {};
    };
    actions->show_listed_conflict = [](hub::Hub&, std::string_view id, std::uint64_t seq) -> Result<void> {
        done().add("conflict " + std::string(id) + " " + std::to_string(seq));
        return {};
    };
    actions->copy_path_to_clipboard = [](const std::filesystem::path& path) {
        files::copy_path_to_clipboard(path.native());
    };
    return actions;
}

tray::TrayModel model_with_recent(std::size_t lines) {
    tray::TrayModel model;
    model.light = status::Light::Synced;
    model.tooltip = "Murla: synced";
    model.daemon_connected = false;
    for (std::size_t i = 0; i < lines; ++i) {
        const std::string name = "notes " + std::to_string(i) + ".txt";
        model.recent.push_back({"15:0" + std::to_string(i) + " sent " + name, "/home/ann/Sync", "/home/ann/Sync/" + name});
    }
    model.conflicts.push_back({"14:00 plan.txt from laptop", "r1", 5});
    return model;
}

class TrayMenuOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop::start_desktop().ok()) << "the test needs a display";
        done().clear();
        HUB.fill(std::make_shared<hub::Hub>());
        const tray::MenuApp actions = test_actions();
        tray::keep_menu_actions(actions);
        ASSERT_TRUE(tray::install_menu_hooks(tray::recent_right_click, tray::post_menu_command, desktop::watch_menus).ok());
        auto made = make_tray_icon();
        ASSERT_TRUE(made.ok()) << made.error();
        icon = *made;
        icon->set_menu_event_handler([actions](std::string id) { tray::menu_event_closure(actions, std::move(id)); });
        shell = desktop::make_desktop_menu_shell();
    }

    // The tests share the program's desktop: what one test copied leaves the clipboard with it.
    void TearDown() override {
        shell.reset();
        icon.reset();
        gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    }

    // Posts a refresh as the hub loop does, and waits until it ran.
    void refresh(tray::TrayModel model) {
        ASSERT_TRUE(desktop::run_on_main_thread_and_wait([&]() -> Result<void> {
                        refresh_tray_icon(*icon, *shell, tray::TrayRefresh{std::move(model), true, {}});
                        return {};
                    }).ok());
    }

    bool embedded() {
        return test::wait_until([&] {
            auto in = desktop::run_on_main_thread_and_wait<bool>([&]() -> Result<bool> { return icon->embedded(); });
            return in && *in;
        });
    }

    // Clicks the icon and waits for the menu.
    void open_menu(int button) {
        ASSERT_TRUE(embedded()) << "the icon never showed in the notification area";
        std::optional<std::pair<int, int>> centre;
        ASSERT_TRUE(test::wait_until([&] { return (centre = test::trayer_centre()).has_value(); }));
        ASSERT_TRUE(test::pointer_to(centre->first, centre->second));
        ASSERT_TRUE(test::click(button));
        ASSERT_TRUE(test::wait_until([] { return test::shown_menu_count() == 1; })) << "no menu opened";
        ASSERT_TRUE(test::wait_until([] { return tray::MENU_OPENED_AT.load() != 0; }));
    }

    std::shared_ptr<desktop::StatusIcon> icon;
    std::shared_ptr<desktop::MenuShell> shell;
};

TEST_F(TrayMenuOnDesktop, ARightClickOnARecentRowCopiesItsPathClosesTheMenuAndRevealsNothing) {
    test::run_beside_main_loop([&] {
        refresh(model_with_recent(3));
        open_menu(3);  // the menu opens on a right click of the icon as on a left one
        ASSERT_TRUE(test::point_at_item("Recent activity"));
        ASSERT_TRUE(test::point_at_item("15:01 sent notes 1.txt"));
        ASSERT_TRUE(test::click(3));
        EXPECT_TRUE(test::wait_until([] { return test::shown_menu_count() == 0; })) << "the menu stayed open";
        EXPECT_TRUE(test::wait_until([] { return tray::MENU_OPENED_AT.load() == 0; }));
        std::string copied;
        EXPECT_TRUE(test::wait_until([&] { return (copied = test::read_clipboard_with_xclip()) == "/home/ann/Sync/notes 1.txt"; }))
            << copied;
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(done().get(), std::vector<std::string>{}) << "the row was not activated";
    });
}

// Where the bottom scroll arrow of the shown submenu holding `row` is, when the submenu is too
// long for the screen; none when it shows no arrow.
std::optional<std::pair<int, int>> bottom_scroll_arrow(const std::string& row) {
    auto found = desktop::run_on_main_thread_and_wait<std::optional<std::pair<int, int>>>(
        [&]() -> Result<std::optional<std::pair<int, int>>> {
            for (GtkWidget* menu : test::shown_menus()) {
                for (GtkWidget* item : test::widget_children(menu)) {
                    if (test::item_text(item) != row) continue;
                    // The rows lie in a window inside the one they show through; the arrow is
                    // between the bottom of that and the bottom of the menu's own window.
                    GdkWindow* shown = gdk_window_get_parent(gtk_widget_get_window(item));
                    GdkWindow* whole = gtk_widget_get_window(gtk_widget_get_toplevel(menu));
                    int shown_x = 0, shown_y = 0, whole_x = 0, whole_y = 0;
                    gdk_window_get_origin(shown, &shown_x, &shown_y);
                    gdk_window_get_origin(whole, &whole_x, &whole_y);
                    const int shown_bottom = shown_y + gdk_window_get_height(shown);
                    const int whole_bottom = whole_y + gdk_window_get_height(whole);
                    if (whole_bottom - shown_bottom < 6) return std::optional<std::pair<int, int>>();
                    return std::optional<std::pair<int, int>>(
                        std::pair{whole_x + gdk_window_get_width(whole) / 2, (shown_bottom + whole_bottom) / 2});
                }
            }
            return std::optional<std::pair<int, int>>();
        });
    return found ? *found : std::nullopt;
}

// A hundred rows do not fit on the screen: the submenu scrolls, and rows hide under its arrows.
// A right click on an arrow copies nothing (the row hidden under it least of all) and leaves the
// menu open.
TEST_F(TrayMenuOnDesktop, ARightClickOnTheRecentScrollArrowCopiesNothing) {
    test::run_beside_main_loop([&] {
        files::copy_path_to_clipboard("/marker");
        ASSERT_TRUE(test::wait_until([] { return test::read_clipboard_with_xclip() == "/marker"; }));
        refresh(model_with_recent(100));
        open_menu(1);
        ASSERT_TRUE(test::point_at_item("Recent activity"));
        std::optional<std::pair<int, int>> arrow;
        ASSERT_TRUE(test::wait_until([&] { return (arrow = bottom_scroll_arrow("15:00 sent notes 0.txt")).has_value(); }))
            << "the submenu of a hundred rows does not scroll";
        ASSERT_TRUE(test::pointer_to(arrow->first, arrow->second));
        ASSERT_TRUE(test::click(3));
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(test::shown_menu_count(), 2u) << "the menu and its Recent activity stay open";
        EXPECT_EQ(test::read_clipboard_with_xclip(), "/marker");
        EXPECT_EQ(done().get(), std::vector<std::string>{});
        ASSERT_TRUE(test::key("Escape"));
        ASSERT_TRUE(test::key("Escape"));
        EXPECT_TRUE(test::wait_until([] { return test::shown_menu_count() == 0; }));
    });
}

TEST_F(TrayMenuOnDesktop, ALeftClickOnARecentRowRevealsItsChange) {
    test::run_beside_main_loop([&] {
        refresh(model_with_recent(3));
        open_menu(1);
        ASSERT_TRUE(test::point_at_item("Recent activity"));
        ASSERT_TRUE(test::point_at_item("15:02 sent notes 2.txt"));
        ASSERT_TRUE(test::click(1));
        EXPECT_TRUE(test::wait_until([] { return done().get() == std::vector<std::string>{"reveal /home/ann/Sync/notes 2.txt"}; }))
            << ::testing::PrintToString(done().get());
        EXPECT_TRUE(test::wait_until([] { return test::shown_menu_count() == 0; }));
    });
}

TEST_F(TrayMenuOnDesktop, ARightClickOnTheEmptyRecentRowCopiesNothingButCloses) {
    test::run_beside_main_loop([&] {
        refresh(model_with_recent(0));
        open_menu(1);
        ASSERT_TRUE(test::point_at_item("Recent activity"));
        ASSERT_TRUE(test::point_at_item("No daemon is running to ask"));
        ASSERT_TRUE(test::click(3));
        EXPECT_TRUE(test::wait_until([] { return test::shown_menu_count() == 0; }));
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(test::read_clipboard_with_xclip().rfind("xclip failed", 0), 0u) << "nothing on the clipboard";
        EXPECT_EQ(done().get(), std::vector<std::string>{});
    });
}

TEST_F(TrayMenuOnDesktop, ARightClickInAnotherSubmenuLeavesItOpen) {
    test::run_beside_main_loop([&] {
        refresh(model_with_recent(2));
        open_menu(1);
        ASSERT_TRUE(test::point_at_item("Conflicts (1)"));
        ASSERT_TRUE(test::point_at_item("14:00 plan.txt from laptop"));
        ASSERT_TRUE(test::click(3));
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(test::shown_menu_count(), 2u) << "the menu and its Conflicts stay open";
        EXPECT_EQ(done().get(), std::vector<std::string>{});
        ASSERT_TRUE(test::click(1));  // a left click there shows the conflict
        EXPECT_TRUE(test::wait_until([] { return done().get() == std::vector<std::string>{"conflict r1 5"}; }))
            << ::testing::PrintToString(done().get());
    });
}

TEST_F(TrayMenuOnDesktop, AChangeWhileTheMenuIsOpenWaitsUntilItClosesThenFollowsWithinOnePass) {
    const std::shared_ptr<hub::Hub> hub = HUB.get();
    std::atomic<bool> stop{false};
    tray::HubLoopOptions options;
    options.wait = 50ms;
    options.sources = [] { return tray::TrayModelSources{}; };
    options.go_on = [&] { return !stop.load(); };
    desktop::DesktopMainThread main_thread;
    const tray::RefreshTray refresh = [this](const tray::TrayRefresh& job) { refresh_tray_icon(*icon, *shell, job); };
    std::thread loop([&] { tray::run_hub_loop(*hub, main_thread, refresh, options); });

    test::run_beside_main_loop([&] {
        ASSERT_TRUE(test::wait_until([] { return tray::MENU_GENERATION.load() >= 1; }));
        open_menu(1);
        const std::uint64_t generation = tray::MENU_GENERATION.load();
        hub->write([](hub::HubState& state) { state.registry_error = "roots.json does not read as a list"; });
        std::this_thread::sleep_for(500ms);  // ten passes of the loop
        EXPECT_EQ(tray::MENU_GENERATION.load(), generation) << "the open menu was rebuilt";
        EXPECT_FALSE(test::shown_item_centre("roots.json does not read as a list").has_value());

        ASSERT_TRUE(test::key("Escape"));
        ASSERT_TRUE(test::wait_until([] { return tray::MENU_OPENED_AT.load() == 0; }));
        EXPECT_TRUE(test::wait_until([&] { return tray::MENU_GENERATION.load() > generation; }))
            << "no rebuild after the menu closed";
        open_menu(1);
        EXPECT_TRUE(test::shown_item_centre("roots.json does not read as a list").has_value());
        ASSERT_TRUE(test::key("Escape"));
    });
    stop = true;
    hub->write([](hub::HubState&) {});
    loop.join();
}

}  // namespace
}  // namespace murla
