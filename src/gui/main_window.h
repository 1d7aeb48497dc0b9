#pragma once
// The tray's one window, labelled "main": made on demand, brought back when it exists, and never
// the end of the tray when it closes. It keeps no handle of its own: each request looks the
// window up again by its label.
//
//     gui::open_window_at_tab(app, "settings");   // from any thread: records the tab, opens the window

#include <string>
#include <string_view>

#include "gui/window_shell.h"
#include "desktop/desktop_app.h"

namespace murla::gui {

// Label "main", the page "index.html", title "Murla Tray", 780 x 560, at least 480 x 320.
desktop::WebWindowSpec main_window_spec();

// Records the tab request in the hub (HUB) and starts a detached thread that runs
// open_main_window; a thread that cannot be started stops the program ("failed to spawn thread").
void open_window_at_tab(desktop::AppHandle app, std::string tab);

// Brings the window "main" back (unminimized, shown, focused) or builds it. Runs off the main
// thread: every lookup and window request is carried out on the main thread and awaited. A
// failed build is logged as "cannot open the window: {}".
void open_main_window(desktop::AppHandle app);

// Closes the window "main", when there is one; from any thread, without waiting.
void close_main_window(const desktop::AppHandle& app);

}  // namespace murla::gui
