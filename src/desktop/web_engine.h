#pragma once
// The web engine behind the windows' pages (WebView2 on Windows; WebKitGTK on Linux), kept apart
// from the rest of the desktop so that a tray whose window is never opened never loads it.
//
// On Linux the engine is a module of its own ("murla-web-engine.so") that the desktop application
// loads with its first window, from the program's own folder or, once installed, from the
// program's library folder (see web_engine_module_paths); a program that links the engine in
// (the test programs do) uses that one and loads nothing. WebKitGTK alone brings some hundred
// libraries and 30 MB of memory: an idle tray should carry neither.
//
// The module holds no state of the application's: everything the engine needs of it comes
// through WebEngineSetup.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "desktop/desktop_app.h"

typedef struct _GtkWidget GtkWidget;

namespace murla::desktop {

struct WebEngineSetup {
    // The application's scheme, host, pages and calls.
    AppSetup app;
    // The application's main loop, which the engine's replies go through.
    std::function<bool(std::function<void()>)> run_on_main_thread;
    std::function<bool()> on_main_thread;
};

class WebEngine {
public:
    virtual ~WebEngine() = default;

    // A web view labelled `label` on the page at `uri` (one of the application's own), with the
    // page's bridge, its navigation rules and at least the given size. Main thread only. The view
    // is a floating reference: the container it is added to takes it.
    virtual GtkWidget* make_view(const std::string& label, const std::string& uri, int min_width,
                                 int min_height) = 0;
};

// Where the engine module may be, in the order they are tried, for the program at `program`.
std::vector<std::filesystem::path> web_engine_module_paths(const std::filesystem::path& program);

// The engine, made with `setup` from the engine linked into the program or else from the module;
// the module's own refusal when it cannot be loaded. Main thread only.
Result<std::unique_ptr<WebEngine>> make_web_engine(WebEngineSetup setup);

}  // namespace murla::desktop

// The engine's one entry point, exported by the module (and defined by a program that links the
// engine in). The setup is moved from.
extern "C" murla::desktop::WebEngine* murla_make_web_engine(murla::desktop::WebEngineSetup* setup);
