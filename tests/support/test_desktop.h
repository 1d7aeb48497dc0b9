#pragma once
// The tests' one desktop: an Xvfb server on the display number it picks itself (-displayfd: never
// a guessed number, which another X server on the machine may hold, also in the abstract socket
// namespace), a private D-Bus session bus, a temporary home (HOME and the XDG folders), and
// `trayer` as the notification area when the test needs one. While it lives, the environment
// points at it; everything it started ends with it, the home is removed and the environment is
// as it was. A home made for the program before (MURLA_TEST_HOME, as the desktop sandbox sets it)
// is the desktop's.
//
// GTK and GLib read the environment once, on first use: a test program makes its desktop before
// either runs (desktop programs get it from tests/support/desktop_test_main.cpp, made before any
// test). A desktop that cannot be had throws: a desktop test fails, it never skips.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace murla::testing {

struct DesktopParts {
    bool notification_area = false;  // trayer, with the icon's place on the screen's top edge
    bool session_bus = true;
    bool home = true;
};

class TestDesktop {
public:
    explicit TestDesktop(DesktopParts parts = {});
    ~TestDesktop();
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    const std::string& display() const { return display_; }              // ":N"
    const std::string& bus_address() const { return bus_address_; }      // empty without a bus
    const std::filesystem::path& home() const { return home_; }          // empty without a home

    // Ends the notification area and the X server now, as a desktop that goes away does; the bus,
    // the home and the environment stay until the desktop ends.
    void end_display();

    // For a desktop that GTK and WebKit use up to the program's end: its servers are not ended by
    // the desktop's end (at exit, while the toolkit's threads may still draw on them) but with the
    // process, which sends each its end signal. The desktop's end then only removes the home.
    void end_with_the_process() { ends_with_the_process_ = true; }

private:
    void start_xvfb();
    void start_bus();
    void make_home();
    void start_trayer();
    void end_all();
    void remove_home();
    // Environment changes, each noted so that the desktop's end undoes it.
    void set_env(const std::string& name, const std::string& value);
    void unset_env(const std::string& name);

    pid_t xvfb_ = -1;
    pid_t bus_ = -1;
    pid_t trayer_ = -1;
    std::string display_;
    std::string bus_address_;
    std::filesystem::path home_;
    bool made_home_ = false;
    bool ends_with_the_process_ = false;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace murla::testing
