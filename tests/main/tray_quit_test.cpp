// "Quit Murla Tray" ends the running program with exit code 0, also while a menu action waits for
// a daemon that does not answer.

#include <chrono>
#include <cstdlib>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "main/desktop_tray.h"
#include "main/program_fixture.h"
#include "support/test_daemon.h"

namespace murla::testing {
namespace {

using namespace std::chrono_literals;
namespace step = test::step;

class TrayQuit : public ProgramTest {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the test needs a display";
        for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "NO_AT_BRIDGE"}) {
            if (const char* value = std::getenv(name)) env[name] = value;
        }
    }
};

TEST_F(TrayQuit, QuitEndsTheProgramWithZeroWhileASyncWaitsForItsDaemon) {
    const std::string id = test::unique_root_id("quit");
    write_file(temp / "root" / ".murla" / "root-id", id + "\n");
    write_file(data / "roots.json",
               fmt::format(R"({{"roots":[{{"path":"{}","root_id":"{}","server":"https://sync.example.org","added":1}}]}})",
                           (temp / "root").string(), id));
    test::TestDaemon daemon(id, {
                                    {step::ReadLine{}, step::Send{test::status_line()}, step::Silence{}},  // subscription
                                    // Lists and "Sync now", never answered.
                                    {step::ReadLine{}, step::Silence{}},
                                });

    ChildProcess tray(options({}));
    // The popup menu: a window of the program's class that shows only while the menu is open.
    const auto menu_shown = [] {
        const auto found = test::run_tool({"xdotool", "search", "--onlyvisible", "--class", "murla-tray"});
        return found && !found->empty();
    };
    ASSERT_TRUE(daemon.wait_for_connections(1)) << "the tray never subscribed";
    ASSERT_TRUE(test::wait_until([&] { return test::trayer_centre().has_value(); }, 30s))
        << "the icon never showed in the notification area";
    // A click on the icon where it is now: the notification area may still have been taking its
    // size when the icon first showed. A click that opened nothing (it came before the icon took
    // its place) is made once more.
    const auto open_menu = [&] {
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::optional<std::pair<int, int>> icon = test::trayer_centre();
            if (!icon || !test::pointer_to(icon->first, icon->second) || !test::click(1)) return false;
            if (test::wait_until(menu_shown, 20s)) return true;
        }
        return false;
    };
    // The list refresher asks only a root whose daemon is connected; the refresh that lists the
    // root as connected, so that "Sync now" can be clicked, is posted in the same turn of the hub.
    const auto asked_for = [&](std::string_view op) {
        for (std::size_t i = 0; i < daemon.connections(); ++i) {
            if (daemon.received(i).find(op) != std::string::npos) return true;
        }
        return false;
    };
    ASSERT_TRUE(test::wait_until([&] { return asked_for("\"op\":\"conflicts\""); }, 30s));
    std::this_thread::sleep_for(1500ms);

    // One connected root: "Quit Murla Tray", its status line, "Open in browser", "Open folder",
    // "Pause", "Sync now" are the first six items the keyboard reaches.
    ASSERT_TRUE(open_menu()) << "no menu opened";
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(test::key("Down"));
    ASSERT_TRUE(test::key("Return"));
    ASSERT_TRUE(test::wait_until([&] { return asked_for("{\"op\":\"sync_now\"}\n"); }))
        << "no sync request reached the daemon";

    ASSERT_TRUE(test::wait_until([&] { return !menu_shown(); }));
    ASSERT_TRUE(open_menu()) << "no menu opened";
    ASSERT_TRUE(test::key("Down"));
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(test::key("Return"));
    const ChildProcess::Ended ended = tray.wait();
    EXPECT_EQ(ended.exit_code, 0) << ended.err;
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s) << "the exit waited for the daemon";
}

}  // namespace
}  // namespace murla::testing
