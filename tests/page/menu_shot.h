#pragma once
// The tray's menu as a person sees it, for tests and screenshots: a refresh job run as the tray
// runs it (the desktop's dark preference applied to GTK, then the menu built), the menu opened at
// the pointer, its pixels read back and written to a PNG, and the menu closed.

#include <string>

namespace murla::test {

struct MenuLook {
    std::string error;        // empty when the menu was built, shown and read
    double background = 0;    // luma (0 to 255) of the menu's background beside its first symbol
    double symbol = 0;        // luma of the symbol's pixel that differs most from that background
};

// The menu of a tray with two roots, recent changes and a conflict, made with the preference
// `desktop_prefers_dark`; writes it to `png_path` unless that is empty. Needs start_test_display.
MenuLook shoot_tray_menu(bool desktop_prefers_dark, const std::string& png_path);

}  // namespace murla::test
