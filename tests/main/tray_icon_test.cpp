// The tray's icon in a real notification area (trayer under Xvfb): it embeds, and its image and
// tooltip follow the jobs of the hub loop.

#include <gtest/gtest.h>

#include <algorithm>

#include "gui/desktop_fixture.h"
#include "main/tray_icon.h"
#include "platform/desktop_menu.h"

namespace murla::testing {
namespace {

// The colour of the icon's light on the screen: inside the round badge at the lower right, left of
// the white mark in its middle (the badge's centre is at (50, 47) of the 64 x 64 picture, its
// radius 13), with the picture scaled to the icon window's smaller side and centred in it.
std::optional<x11::Rgb> icon_light_colour() {
    const auto icon = x11::find_window("murla", "murla");
    if (!icon) return std::nullopt;
    const int side = std::min(icon->width, icon->height);
    const int left = icon->x + (icon->width - side) / 2;
    const int top = icon->y + (icon->height - side) / 2;
    return x11::pixel_at(left + side * 42 / 64, top + side * 47 / 64);
}

tray::TrayRefresh job(status::Light light, std::string tooltip, bool redraw) {
    tray::TrayRefresh refresh;
    refresh.model.light = light;
    refresh.model.tooltip = std::move(tooltip);
    refresh.redraw_icon = redraw;
    return refresh;
}

TEST(TrayIcon, EmbedsAndFollowsTheLight) {
    run_in_app([&](const platform::AppHandle&) {
        auto icon = on_main<std::shared_ptr<platform::StatusIcon>>([] { return make_tray_icon().value(); });
        auto shell = on_main<std::shared_ptr<platform::MenuShell>>([] {
            return std::shared_ptr<platform::MenuShell>(platform::make_desktop_menu_shell());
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
        EXPECT_TRUE(eventually([&] { return icon_light_colour() == not_running; }));

        // A job with a redraw paints the new light and sets the tooltip.
        on_main<bool>([&] {
            refresh_tray_icon(*icon, *shell, job(status::Light::Synced, "Murla: 1 root, synced", true));
            return true;
        });
        EXPECT_EQ(on_main<std::string>([&] { return icon->tooltip(); }), "Murla: 1 root, synced");
        EXPECT_TRUE(eventually([&] { return icon_light_colour() == synced; }));

        // Without a redraw only the tooltip changes.
        on_main<bool>([&] {
            refresh_tray_icon(*icon, *shell, job(status::Light::Error, "Murla: 1 root, needs attention", false));
            return true;
        });
        EXPECT_EQ(on_main<std::string>([&] { return icon->tooltip(); }), "Murla: 1 root, needs attention");
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(icon_light_colour(), synced);

        on_main<bool>([&] {
            refresh_tray_icon(*icon, *shell, job(status::Light::Error, "Murla: 1 root, needs attention", true));
            return true;
        });
        EXPECT_TRUE(eventually([&] { return icon_light_colour() == error; }));
        x11::save_screen_png((std::filesystem::temp_directory_path() / "murla-icon.png").string());

        on_main<bool>([&] {
            icon.reset();  // released on the main thread
            shell.reset();
            return true;
        });
    });
}

}  // namespace
}  // namespace murla::testing
