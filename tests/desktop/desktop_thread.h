#pragma once
// Runs a test's work on a thread of its own while the test's thread runs the desktop's main loop,
// as in the tray: jobs posted to the main thread (the clipboard) and other programs asking the
// tray for its selection are served meanwhile. The loop ends when the work ends.

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>

#include "desktop/main_loop.h"

namespace murla::test {

inline void run_beside_main_loop(std::function<void()> work) {
    std::thread worker([&] {
        work();
        desktop::quit_main_loop();
    });
    desktop::run_main_loop();
    worker.join();
}

// What `xclip` reads from the CLIPBOARD selection, as UTF-8; "xclip failed: ..." when it fails.
inline std::string read_clipboard_with_xclip() {
    std::vector<std::string> args = {"xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING"};
    std::vector<gchar*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    std::string text;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status,
                      &error)) {
        text = std::string("xclip failed: ") + error->message;
        g_error_free(error);
    } else if (!g_spawn_check_wait_status(status, nullptr)) {
        text = std::string("xclip failed: ") + (err ? err : "");
    } else {
        text = out ? out : "";
    }
    g_free(out);
    g_free(err);
    return text;
}

}  // namespace murla::test
