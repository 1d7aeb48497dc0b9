// The desktop's dark preference on a desktop of the test's own (Xvfb, a private session bus
// without a settings portal, GNOME's "color-scheme" in a keyfile): the tray's menu, its symbols and
// the window's page turn dark and light together as the preference is flipped. Each case runs in
// a process of its own: GIO and GTK keep the settings they found for the life of a process.

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "page/menu_shot.h"
#include "page/page_harness.h"
#include "platform/dark_theme.h"
#include "support/temp_folder.h"
#include "support/wait_limit.h"

namespace murla::test {
namespace {

using murla::testing::TempFolder;
using murla::testing::write_file;
using namespace std::chrono_literals;

// The page's background colours, dark and light, as the style sheet has them.
constexpr const char* dark_page = "rgb(29, 31, 33)";    // #1d1f21
constexpr const char* light_page = "rgb(246, 246, 244)";  // #f6f6f4

// Settings in a keyfile under `folder`, GNOME's interface schema with "color-scheme" starting as
// `scheme`, no GTK theme forced; then the display. Fails the test when a step cannot be made.
void desktop_with_scheme(const TempFolder& folder, const std::string& scheme) {
    const std::filesystem::path schemas = folder / "schemas";
    write_file(schemas / "org.gnome.desktop.interface.gschema.xml",
               "<schemalist><schema id='org.gnome.desktop.interface' path='/org/gnome/desktop/interface/'>"
               "<key name='color-scheme' type='s'><default>'" + scheme + "'</default></key>"
               "</schema></schemalist>");
    ASSERT_EQ(std::system(("glib-compile-schemas '" + schemas.string() + "'").c_str()), 0);
    ::setenv("GSETTINGS_SCHEMA_DIR", schemas.c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    ::unsetenv("GTK_THEME");
    ASSERT_EQ(start_test_display(), "");
}

std::string page_background(PageHarness& page) {
    return page.eval("getComputedStyle(document.body).backgroundColor").get<std::string>();
}

// The preference the tray keeps, once the desktop's notice has been taken on the main loop.
bool preference_becomes(PageHarness& page, bool dark) {
    return page.wait_until([&] { return platform::apps_use_dark_theme() == dark; }, murla::testing::ready_limit);
}

void expect_dark_menu(const MenuLook& look) {
    EXPECT_EQ(look.error, "");
    EXPECT_LT(look.background, 90) << "the menu's background is not dark";
    EXPECT_GT(look.symbol, 200) << "the symbols are not light";
}

void expect_light_menu(const MenuLook& look) {
    EXPECT_EQ(look.error, "");
    EXPECT_GT(look.background, 170) << "the menu's background is not light";
    EXPECT_LT(look.symbol, 70) << "the symbols are not dark";
}

TEST(DarkPreference, TheMenuItsSymbolsAndThePageFollowTheDesktopBothWays) {
    TempFolder folder;
    desktop_with_scheme(folder, "default");
    platform::watch_dark_theme();
    ASSERT_FALSE(platform::apps_use_dark_theme());
    PageHarness page(load_fixture("three_roots.json"), PageOptions{.keep_gtk_scheme = true});
    ASSERT_TRUE(page.open());
    expect_light_menu(shoot_tray_menu(platform::apps_use_dark_theme(), ""));
    EXPECT_TRUE(page.wait_until([&] { return page_background(page) == light_page; }, murla::testing::ready_limit)) << page_background(page);

    GSettings* desktop = g_settings_new("org.gnome.desktop.interface");
    g_settings_set_string(desktop, "color-scheme", "prefer-dark");
    ASSERT_TRUE(preference_becomes(page, true));
    // The refresh that follows applies it: the menu, its symbols and the open page go dark.
    expect_dark_menu(shoot_tray_menu(platform::apps_use_dark_theme(), ""));
    EXPECT_TRUE(page.wait_until([&] { return page_background(page) == dark_page; }, murla::testing::ready_limit)) << page_background(page);

    g_settings_set_string(desktop, "color-scheme", "default");
    ASSERT_TRUE(preference_becomes(page, false));
    expect_light_menu(shoot_tray_menu(platform::apps_use_dark_theme(), ""));
    EXPECT_TRUE(page.wait_until([&] { return page_background(page) == light_page; }, murla::testing::ready_limit)) << page_background(page);
    g_object_unref(desktop);
}

// A person who set GTK itself to dark (its settings.ini) keeps dark menus and a dark page while
// the desktop has no preference.
TEST(DarkPreference, GtksOwnDarkPreferenceKeepsWorking) {
    TempFolder folder;
    write_file(folder / "config" / "gtk-3.0" / "settings.ini",
               "[Settings]\ngtk-application-prefer-dark-theme=1\n");
    desktop_with_scheme(folder, "default");
    platform::watch_dark_theme();
    ASSERT_FALSE(platform::apps_use_dark_theme());
    expect_dark_menu(shoot_tray_menu(platform::apps_use_dark_theme(), ""));
    PageHarness page(load_fixture("three_roots.json"), PageOptions{.keep_gtk_scheme = true});
    ASSERT_TRUE(page.open());
    EXPECT_TRUE(page.wait_until([&] { return page_background(page) == dark_page; }, murla::testing::ready_limit)) << page_background(page);
}

}  // namespace
}  // namespace murla::test
