// The built program on a desktop of its own (Xvfb with trayer): the icon comes up in the
// notification area, "--open settings" shows the one window, and closing it ends nothing; without
// its web engine the program still runs.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <thread>

#include "main/program_fixture.h"
#include "support/test_desktop.h"
#include "support/wait_limit.h"
#include "support/x11_probe.h"

namespace murla::testing {
namespace {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = ready_limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

bool icon_in_panel() {
    const auto panel = x11::find_window("panel", "trayer");
    const auto icon = x11::find_window("murla", "murla");
    return panel && icon && icon->mapped && x11::is_inside(icon->id, panel->id);
}

class TrayOnADesktop : public ProgramTest {
protected:
    TestDesktop desktop{{.notification_area = true}};
    void SetUp() override { env["DISPLAY"] = desktop.display(); }
};

TEST_F(TrayOnADesktop, TheIconComesUpWithNoWindow) {
    ChildProcess tray(options({}));
    ASSERT_TRUE(eventually(icon_in_panel));
    const auto icon = x11::find_window("murla", "murla");
    EXPECT_TRUE(eventually([&] {
        return x11::area_holds_colour(icon->x, icon->y, icon->width, icon->height, x11::Rgb{0x5c, 0x5c, 0x5c});
    })) << "no roots: not running";
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(x11::mapped_windows_titled("Murla Tray").empty()) << "no window without --open";
    EXPECT_TRUE(tray.running());
    // Its coming up wrote nothing a person would read as a fault (GLib's CRITICAL messages).
    ::kill(tray.pid(), SIGTERM);
    const ChildProcess::Ended ended = tray.wait();
    EXPECT_EQ(ended.err.find("CRITICAL"), std::string::npos) << ended.err;
}

TEST_F(TrayOnADesktop, OpenShowsOneWindowThatClosesWithoutEndingTheTray) {
    ChildProcess tray(options({"--open", "settings"}));
    ASSERT_TRUE(eventually(icon_in_panel));
    std::vector<x11::WindowInfo> shown;
    ASSERT_TRUE(eventually([&] { return (shown = x11::mapped_windows_titled("Murla Tray")).size() == 1; }));
    const x11::WindowInfo window = shown[0];
    EXPECT_EQ(window.width, 780);
    EXPECT_EQ(window.height, 560);
    x11::resize_window(window.id, 100, 100);
    EXPECT_TRUE(eventually([&] {
        const auto now = x11::window_info(window.id);
        return now && now->width == 480 && now->height == 320;
    })) << "at least 480 x 320";
    // The picture shows the page once it is drawn: its own background, not the window's grey.
    EXPECT_TRUE(eventually([&] {
        return x11::area_holds_colour(window.x, window.y, 480, 320, x11::Rgb{0xf6, 0xf6, 0xf4});
    })) << "the page is drawn in the window";
    x11::save_screenshot("murla-open-settings.png");

    x11::ask_to_close(window.id);
    EXPECT_TRUE(eventually([] { return x11::mapped_windows_titled("Murla Tray").empty(); }));
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(tray.running()) << "closing the window does not end the tray";
    EXPECT_TRUE(icon_in_panel());
}

// A program file copied away from the web engine module it was built beside: the tray runs, and
// the window it cannot open is explained in the log.
TEST_F(TrayOnADesktop, WithoutItsWebEngineTheTrayRunsAndSaysWhyNoWindowOpened) {
    const std::filesystem::path alone = temp / "alone" / "murla-tray";
    std::filesystem::create_directories(alone.parent_path());
    std::filesystem::copy_file(MURLA_TRAY_PROGRAM, alone);
    ChildProcess::Options started = options({"--open", "settings"});
    started.program = alone.string();
    ChildProcess tray(std::move(started));
    ASSERT_TRUE(eventually(icon_in_panel));
    const std::string expected = "cannot open the window: cannot find the web engine murla-web-engine.so next to " +
                                 alone.string();
    EXPECT_TRUE(eventually([&] { return read_file(data / "tray.log").find(expected) != std::string::npos; }))
        << read_file(data / "tray.log");
    EXPECT_TRUE(x11::mapped_windows_titled("Murla Tray").empty());
    EXPECT_TRUE(tray.running());
}

// The display going away under the tray and its window ends the tray with 1, after one line in
// its log that says so.
TEST_F(TrayOnADesktop, WhenTheDisplayGoesAwayTheTraySaysSoAndEnds) {
    ChildProcess tray(options({"--open", "recent"}));
    ASSERT_TRUE(eventually(icon_in_panel));
    ASSERT_TRUE(eventually([] { return x11::mapped_windows_titled("Murla Tray").size() == 1; }));
    desktop.end_display();
    const ChildProcess::Ended ended = tray.wait();
    EXPECT_EQ(ended.exit_code, 1) << ended.err;
    const std::string line = "the display " + env["DISPLAY"].value() + " went away: the tray ends";
    const std::string log = read_file(data / "tray.log");
    std::size_t said = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++said;
    EXPECT_EQ(said, 1u) << log;
    EXPECT_NE(ended.err.find("murla-tray: " + line + "\n"), std::string::npos) << ended.err;
}

}  // namespace
}  // namespace murla::testing
