#pragma once
// The desktop application: the event loop with its set-up hook and exit requests, and the web
// view windows that show the page (WebView2 on Windows; WebKitGTK on Linux).
//
// The page is served from a scheme of our own with a host ("murla://app/index.html"), registered
// as secure, so that the policy's 'self' matches the page's own script and style sheet. The page
// reaches the native side through one frozen global function, `murlaInvoke(name, args)`, that
// returns a promise of the command's JSON answer, rejected with the plain refusal text. Calls are
// answered only for the web view with the allowed label showing the application's own origin;
// any other call is refused. A web view navigates nowhere but the application's own pages, opens
// no new windows, has its developer tools off, and keeps no data on disk.
//
//     auto app = desktop::build_desktop_app(std::move(setup));      // on the thread that becomes main
//     auto code = desktop::run_app(*app, setup_hook, on_run_event);  // returns at an exit let through
//
// Every window function runs on the main thread only; request_exit runs anywhere.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/page_call.h"
#include "platform/result.h"
#include "desktop/rgba_image.h"

namespace murla::desktop {

// What the page's scheme serves. Both are called on the main thread.
struct PageServer {
    // The bytes at a path ("/index.html"); nothing when there is no such asset.
    std::function<std::optional<std::string>(std::string_view path)> get_asset;
    // The Content-Security-Policy header for the asset at a path; nothing for no header.
    std::function<std::optional<std::string>(std::string_view path)> content_security_policy;
};

struct AppSetup {
    std::string scheme = "murla";
    std::string host = "app";
    PageServer pages;
    // Takes the calls of the page; the answers come back from any thread.
    PageCallHandler on_call;
    // The one web view whose page may call.
    std::string call_label = "main";
    // The windows' default icon at each of its sizes.
    std::vector<RgbaImage> default_icons;
    // Run at the start of every page's top frame, in this order, before the page's own script:
    // the bridge (bridge_script of page_call_handler) among them.
    std::vector<std::string> page_scripts;
};

class DesktopApp;
// The application handle: shared, copied into every thread that needs it.
using AppHandle = std::shared_ptr<DesktopApp>;

// Connects to the desktop on the calling thread (which becomes the main thread), registers the
// page's scheme and sets the default window icons. Fails without a display ("cannot open the
// display"), or when an application was built already.
Result<AppHandle> build_desktop_app(AppSetup setup);

// Runs once on the main thread when the event loop stands; a failure ends the loop.
using SetupHook = std::function<Result<void>(const AppHandle&)>;
// Asked on the main thread about every exit request: the code, or none when the request carries
// none (the shell raises one when its last window closes). True lets the exit through.
using RunEventHandler = std::function<bool(std::optional<int> exit_code)>;

// Runs the event loop until an exit is let through; the exit's code (0 for an exit without one),
// or the set-up hook's failure.
Result<int> run_app(const AppHandle& app, SetupHook setup, RunEventHandler on_run_event);

// Asks the event loop to end, with a code or without; from any thread.
void request_exit(const AppHandle& app, std::optional<int> exit_code);

// A web view window as built.
struct WebWindowSpec {
    std::string label;
    std::string page = "index.html";  // a page of the application, relative to its root
    std::string title;
    int width = 0;  // inner size, logical pixels
    int height = 0;
    int min_width = 0;
    int min_height = 0;
};

// The label of the window holding the web view labelled so; nothing when there is none.
std::optional<std::string> find_webview_window(const AppHandle& app, std::string_view webview_label);
// The labels of a window's web views (empty for no such window).
std::vector<std::string> window_webview_labels(const AppHandle& app, std::string_view window_label);
// Every window's label, oldest first.
std::vector<std::string> window_labels(const AppHandle& app);

// Builds and shows a window with one web view of the same label on the application's page;
// refused when the label is taken.
Result<void> build_webview_window(const AppHandle& app, const WebWindowSpec& spec);

Result<void> unminimize_window(const AppHandle& app, std::string_view label);
Result<void> show_window(const AppHandle& app, std::string_view label);
Result<void> focus_window(const AppHandle& app, std::string_view label);
// Closes the window as its close button would.
Result<void> close_window(const AppHandle& app, std::string_view label);

// --- Pure parts of the bridge, shared with a Windows implementation ------------------------------

// Whether `uri` is a page of the application: "{scheme}://{host}/...".
bool is_own_page(std::string_view uri, std::string_view scheme, std::string_view host);

// Whether a call is answered: it comes from the web view labelled `allowed_label`, whose page is
// at "{scheme}://{host}/...".
bool page_call_allowed(std::string_view webview_label, std::string_view page_uri, std::string_view allowed_label,
                       std::string_view scheme, std::string_view host);

// The refusal of a call that is not answered.
inline constexpr std::string_view call_refused_text = "this page may not call the tray";

// The reply envelope the page-side function reads with JSON.parse: {"ok":ANSWER} or {"error":"TEXT"}.
std::string answer_envelope(std::string_view answer_json);
std::string refusal_envelope(std::string_view text);

// The name of the web engine's message handler that the page's calls go through.
inline constexpr const char* page_call_handler = "murla";

// The script injected at document start into the page's top frame: defines `murlaInvoke`, which
// posts to the handler of that name.
std::string bridge_script(std::string_view handler_name);

}  // namespace murla::desktop
