// The tray's icon in a real notification area (trayer under Xvfb): it embeds, and its image and
// tooltip follow the jobs of the hub loop.

#include <gtest/gtest.h>

#include <algorithm>

#include "gui/desktop_fixture.h"
#include "main/tray_icon.h"
#include "desktop/desktop_menu.h"

namespace murla::testing {
namespace {

// The colour at the middle of the icon's window on the screen.
// Whether the icon on the screen shows the light's colour (its badge).
bool icon_shows(x11::Rgb light) {
    const auto icon = x11::find_window("murla", "murla");
    return icon && x11::area_holds_colour(icon->x, icon->y, icon->width, icon->height, light);
}

tray::TrayRefresh job(status::Light light, std::string tooltip, bool redraw) {
    tray::TrayRefresh refresh;
    refresh.model.light = light;
    refresh.model.tooltip = std::move(tooltip);
    refresh.redraw_icon = redraw;
    return refresh;
}

TEST(TrayIcon, EmbedsAndFollowsTheLight) {
    run_in_app([&](const desktop::AppHandle&) {
        auto icon = on_main<std::shared_ptr<desktop::StatusIcon>>([] { return make_tray_icon().value(); });
        auto shell = on_main<std::shared_ptr<desktop::MenuShell>>([] {
            return std::shared_ptr<desktop::MenuShell>(desktop::make_desktop_menu_shell());
        });
        EXPECT_EQ(icon->id(), "murla");
        EXPECT_EQ(on_main<std::string>([&] { return icon->tooltip(); }), "Murla");
        ASSERT_TRUE(eventually_on_main([&] { return icon->embedded(); }));

        const auto panel = x11::find_window("panel", "trayer");
        const auto window = x11::find_window("murla", "murla");
        ASSERT_TRUE(panel && window);
        EXPECT_TRUE(x11::is_inside(window->id, panel->id)) << "the icon sits in trayer's panel";

        const x11::Rgb not_running{0x5c, 0x5c, 0x5c};
        const x11::Rgb synced{0x2e, 0x9d, 0x4f};
        const x11::Rgb error{0xd6, 0x45, 0x41};
        EXPECT_TRUE(eventually([&] { return icon_shows(not_running); }));

        // A job with a redraw paints the new light and sets the tooltip.
        on_main<bool>([&] {
            refresh_tray_icon(*icon, *shell, job(status::Light::Synced, "Murla: 1 root, synced", true));
            return true;
        });
        EXPECT_EQ(on_main<std::string>([&] { return icon->tooltip(); }), "Murla: 1 root, synced");
        EXPECT_TRUE(eventually([&] { return icon_shows(synced); }));

        // Without a redraw only the tooltip changes.
        on_main<bool>([&] {
            refresh_tray_icon(*icon, *shell, job(status::Light::Error, "Murla: 1 root, needs attention", false));
            return true;
        });
        EXPECT_EQ(on_main<std::string>([&] { return icon->tooltip(); }), "Murla: 1 root, needs attention");
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(icon_shows(synced));
        EXPECT_FALSE(icon_shows(error));

        on_main<bool>([&] {
            refresh_tray_icon(*icon, *shell, job(status::Light::Error, "Murla: 1 root, needs attention", true));
            return true;
        });
        EXPECT_TRUE(eventually([&] { return icon_shows(error); }));
        x11::save_screenshot("murla-icon.png");

        on_main<bool>([&] {
            icon.reset();  // released on the main thread
            shell.reset();
            return true;
        });
    });
}

}  // namespace
}  // namespace murla::testing
