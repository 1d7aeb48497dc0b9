/*
 * Builds the GTK and WebKit desktop shell: one process-wide application whose ephemeral web
 * context serves the pages' assets from its own scheme, whose windows each hold one web view, and
 * whose pages reach the host through a script message bridge. build_desktop_app must come first,
 * on the main thread, and sets the_app; run_app then runs gtk_main until setup fails, or
 * ask_run_event quits the loop after the last window closes or an exit request is not refused.
 * Page calls arrive in on_script_message, are checked by page_call_allowed and passed to the
 * setup's on_call with a responder whose single answer is returned on the main thread.
 * build_webview_window adds window records and on_window_destroyed removes them.
 */
#include "platform/desktop_app.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/desktop_app_gtk.h"
#include "platform/gdk_images.h"
#include "platform/main_loop.h"

namespace murla::platform {

namespace {
// The injected script looks this name up under window.webkit.messageHandlers, and the signal
// detail and the handler registration are built from it, so all three agree.
constexpr const char* handler_name = "murla";
}  // namespace

// One window and its single web view, found by label; the minimum size is kept here for
// keep_minimum_size.
struct WindowRecord {
    std::string label;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    int min_width = 0;
    int min_height = 0;
};

// State of the one application, shared by the AppHandle copies; exit_code and looping are set by
// ask_run_event and read by run_app once gtk_main returns.
class DesktopApp {
public:
    AppSetup setup;
    WebKitWebContext* context = nullptr;
    // Main thread only. Records are removed when their window is destroyed.
    std::vector<std::unique_ptr<WindowRecord>> windows;
    RunEventHandler on_run_event;
    std::optional<Error> setup_error;
    int exit_code = 0;
    bool looping = false;

    // A linear search by label; build_webview_window refuses a second window with the same label,
    // so the first match is the only one.
    WindowRecord* find(std::string_view label) {
        for (auto& record : windows) {
            if (record->label == label) return record.get();
        }
        return nullptr;
    }
};

namespace {

// The application lives for the process: callbacks from GTK and WebKit reach it through here.
std::mutex app_mutex;
// Set once by build_desktop_app under app_mutex; while it is set, a second build is refused.
AppHandle* the_app = nullptr;

// Chosen by the path's ending alone, case-sensitive: "/index.html" gives text/html, while
// "/logo.PNG" falls through to application/octet-stream.
std::string_view mime_type_of(std::string_view path) {
    const auto ends_with = [&](std::string_view end) { return path.ends_with(end); };
    if (ends_with(".html")) return "text/html; charset=utf-8";
    if (ends_with(".js")) return "text/javascript; charset=utf-8";
    if (ends_with(".css")) return "text/css; charset=utf-8";
    if (ends_with(".png")) return "image/png";
    if (ends_with(".svg")) return "image/svg+xml";
    return "application/octet-stream";
}

// Each refused asset request ends here with a GIO not-found error, so WebKit sees a failed load
// rather than an empty body.
void finish_not_found(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "the asset was not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// "murla://app/index.html": the page's assets, with the policy's header where one is given.
void serve_page_asset(WebKitURISchemeRequest* request, gpointer data) {
    auto* app = static_cast<DesktopApp*>(data);
    const char* uri_text = webkit_uri_scheme_request_get_uri(request);
    // With G_URI_FLAGS_ENCODED_PATH the path keeps its percent escapes, so "/a%20b.css" reaches
    // get_asset as written.
    GUri* uri = g_uri_parse(uri_text, G_URI_FLAGS_ENCODED_PATH, nullptr);
    if (uri == nullptr) return finish_not_found(request);
    const char* host = g_uri_get_host(uri);
    std::string path = g_uri_get_path(uri);
    // The host text belongs to uri, so the host is compared and the path copied before the uri is
    // released.
    const bool own_host = host != nullptr && app->setup.host == host;
    g_uri_unref(uri);
    if (!own_host) return finish_not_found(request);
    if (path.empty() || path == "/") path = "/index.html";  // the root is the document

    // Both a missing asset source and a source that returns none end as not found.
    std::optional<std::string> bytes = app->setup.pages.get_asset ? app->setup.pages.get_asset(path) : std::nullopt;
    if (!bytes) return finish_not_found(request);
    // The bytes stay in a heap string owned by the GBytes: its free function deletes the string
    // when the last reference to body goes, which can be after this function returns while the
    // stream is still being read.
    auto* owned = new std::string(std::move(*bytes));
    GBytes* body = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                              [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, std::string(mime_type_of(path)).c_str());
    // A header set is made for every response, empty when there is no policy or the policy gives
    // none for this path.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (app->setup.pages.content_security_policy) {
        if (auto policy = app->setup.pages.content_security_policy(path)) {
            soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
        }
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(body);
}

bool is_own_page(const DesktopApp& app, std::string_view uri) {
    const std::string prefix = app.setup.scheme + "://" + app.setup.host + "/";
    return uri.starts_with(prefix);
}

// Only the application's own pages, in the top frame and in frames; no new windows.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    auto* app = static_cast<DesktopApp*>(data);
    switch (type) {
        // Navigations in any frame are used only for the application's own pages; a request
        // without a URI is ignored too. Returning TRUE tells WebKit the decision was made here.
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
            WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (uri != nullptr && is_own_page(*app, uri)) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        // Other kinds of decision get WebKit's default handling.
        default:
            return FALSE;
    }
}

// A reply of the bridge, held until the command answers (which may be after its window closed):
// the reply and the script context it belongs to stay referenced, the web view is never touched.
struct HeldReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;

    // Takes its own reference to the reply and to the script context, so both outlive the signal
    // that delivered them.
    HeldReply(WebKitScriptMessageReply* r, JSCContext* c) : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
    HeldReply(const HeldReply&) = delete;
    HeldReply& operator=(const HeldReply&) = delete;
    // The last owner can be a thread that answered a command; the references are then dropped on
    // the main thread instead. The pointers are copied out so the posted lambda does not reach
    // into this destroyed object.
    ~HeldReply() {
        WebKitScriptMessageReply* r = reply;
        JSCContext* c = context;
        const auto release = [r, c] {
            webkit_script_message_reply_unref(r);
            g_object_unref(c);
        };
        if (on_main_thread()) {
            release();
        } else {
            run_on_main_thread(release);
        }
    }
};

// The responder handed to on_call: the first of answer or refuse is sent, later calls do nothing,
// and it keeps the held reply alive until the envelope has gone out.
class BridgeResponder final : public PageResponder {
public:
    explicit BridgeResponder(std::shared_ptr<HeldReply> held) : held_(std::move(held)) {}

    void answer(std::string json) override { deliver(answer_envelope(json)); }
    void refuse(std::string text) override { deliver(refusal_envelope(text)); }

private:
    void deliver(std::string envelope) {
        // The exchange keeps the single answer across threads: when two threads call at once, only
        // one sees false.
        if (answered_.exchange(true)) return;
        // Replies go out on the main thread; the main thread never waits for a command.
        run_on_main_thread([held = held_, envelope = std::move(envelope)] {
            // The string is made in the reply's own script context, which HeldReply keeps
            // referenced.
            JSCValue* value = jsc_value_new_string(held->context, envelope.c_str());
            webkit_script_message_reply_return_value(held->reply, value);
            g_object_unref(value);
        });
    }

    std::shared_ptr<HeldReply> held_;
    std::atomic<bool> answered_{false};
};

// A missing member or one that is not a string gives an empty string, so a message with name 5
// reads as the name "".
std::string string_property(JSCValue* object, const char* name) {
    JSCValue* member = jsc_value_object_get_property(object, name);
    std::string out;
    if (member != nullptr && jsc_value_is_string(member)) {
        gchar* text = jsc_value_to_string(member);
        out = text;
        g_free(text);
    }
    if (member != nullptr) g_object_unref(member);
    return out;
}

// Data for one view's message handler: the view is held weakly so the tag does not keep it alive;
// free_view_tag releases the tag with the signal's closure.
struct ViewTag {
    DesktopApp* app;
    std::string label;
    GWeakRef view;
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* tag = static_cast<ViewTag*>(data);
    // The reply is held before any check, so each path, refusal included, settles the page's
    // promise.
    auto held = std::make_shared<HeldReply>(reply, jsc_value_get_context(value));
    auto responder = std::make_shared<BridgeResponder>(held);

    std::string uri;
    // The URI is read only while the view still exists; a destroyed view leaves uri empty, and
    // page_call_allowed refuses it because it lacks the prefix.
    if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&tag->view))) {
        if (const char* current = webkit_web_view_get_uri(view)) uri = current;
        g_object_unref(view);
    }
    const AppSetup& setup = tag->app->setup;
    // Refused when the view's label is not call_label, the page is not one of the application's
    // own, no handler is set, or the message is not an object.
    if (!page_call_allowed(tag->label, uri, setup.call_label, setup.scheme, setup.host) || !setup.on_call ||
        !jsc_value_is_object(value)) {
        responder->refuse(std::string(call_refused_text));
        return TRUE;
    }
    // args is the JSON text made by the bridge script's stringify; a missing name or args arrives
    // as an empty string.
    setup.on_call(string_property(value, "name"), string_property(value, "args"), responder);
    // TRUE: the message is taken here and the reply follows through the responder, possibly later.
    return TRUE;
}

// Run as the closure's destroy notify when the message handler is disconnected.
void free_view_tag(gpointer data, GClosure*) {
    auto* tag = static_cast<ViewTag*>(data);
    g_weak_ref_clear(&tag->view);
    delete tag;
}

// Without a window manager nothing honours the size hints: a window made smaller than its
// minimum grows back.
gboolean keep_minimum_size(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
    // With a minimum of 400x300, a configure to 350x500 resizes to 400x500. Returning FALSE lets
    // other configure handlers run as well.
    auto* record = static_cast<WindowRecord*>(data);
    if (event->width < record->min_width || event->height < record->min_height) {
        gtk_window_resize(GTK_WINDOW(widget), std::max(event->width, record->min_width),
                          std::max(event->height, record->min_height));
    }
    return FALSE;
}

// The run event handler may refuse: returning false leaves the loop running and exit_code
// unchanged. With no handler the request always goes through, and a request without a code gives
// exit code 0. gtk_main_quit is called only while run_app's loop is marked as running.
void ask_run_event(DesktopApp& app, std::optional<int> code) {
    if (app.on_run_event && !app.on_run_event(code)) return;
    app.exit_code = code.value_or(0);
    if (app.looping) {
        app.looping = false;
        gtk_main_quit();
    }
}

void on_window_destroyed(GtkWidget* widget, gpointer data) {
    auto* app = static_cast<DesktopApp*>(data);
    // The record is matched by its widget, since only the widget is passed here; erasing it frees
    // the WindowRecord.
    std::erase_if(app->windows, [&](const auto& record) { return GTK_WIDGET(record->window) == widget; });
    // The last window closed: the shell asks to end, without a code.
    if (app->windows.empty()) ask_run_event(*app, std::nullopt);
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

}  // namespace

// --- Pure parts ----------------------------------------------------------------------------------

bool page_call_allowed(std::string_view webview_label, std::string_view page_uri, std::string_view allowed_label,
                       std::string_view scheme, std::string_view host) {
    if (webview_label != allowed_label) return false;
    const std::string prefix = std::string(scheme) + "://" + std::string(host) + "/";
    return page_uri.starts_with(prefix);
}

// The answer is inserted as it is, so it must already be JSON: "[1]" gives {"ok":[1]}.
std::string answer_envelope(std::string_view answer_json) { return "{\"ok\":" + std::string(answer_json) + "}"; }

// The refusal text is escaped into a JSON string, so any text gives a parseable envelope.
std::string refusal_envelope(std::string_view text) { return "{\"error\":" + json_string(text) + "}"; }

// Defines window.murlaInvoke: the arguments are stringified in the page, posted as {name, args},
// and the reply is parsed; an "error" member rejects with its value, otherwise the promise
// resolves with "ok". postMessage, JSON.parse and JSON.stringify are captured at document start,
// and the property cannot be written or redefined, so later page scripts cannot change the bridge.
// The handler name is spliced into a single-quoted string.
std::string bridge_script(std::string_view handler) {
    return "(() => {\n"
           "  'use strict';\n"
           "  const handler = window.webkit.messageHandlers['" + std::string(handler) + "'];\n"
           "  const post = handler.postMessage.bind(handler);\n"
           "  const parse = JSON.parse;\n"
           "  const stringify = JSON.stringify;\n"
           "  const invoke = (name, args) => {\n"
           "    let text;\n"
           "    try { text = stringify(args === undefined ? {} : args); }\n"
           "    catch (error) { return Promise.reject(String(error)); }\n"
           "    return post({ name: String(name), args: text }).then((reply) => {\n"
           "      const envelope = parse(reply);\n"
           "      if (Object.prototype.hasOwnProperty.call(envelope, 'error')) throw envelope.error;\n"
           "      return envelope.ok;\n"
           "    }, (error) => { throw String(error && error.message !== undefined ? error.message : error); });\n"
           "  };\n"
           "  Object.defineProperty(window, 'murlaInvoke', {\n"
           "    value: Object.freeze(invoke), writable: false, configurable: false, enumerable: false });\n"
           "})();\n";
}

// --- The application -----------------------------------------------------------------------------

Result<AppHandle> build_desktop_app(AppSetup setup) {
    {
        std::lock_guard lock(app_mutex);
        // A second build is refused: there is one application per process.
        if (the_app != nullptr) return fail("the application was built already");
    }
    // The error from start_desktop is passed back as it is.
    if (Result<void> started = start_desktop(); !started) return std::move(started).take_error();
    if (!on_main_thread()) return fail("the application is built on the desktop's main thread");

    auto app = std::make_shared<DesktopApp>();
    app->setup = std::move(setup);
    // No data on disk: cookies, caches and storage live and die with the process.
    app->context = webkit_web_context_new_ephemeral();
    // The raw pointer is given without a destroy notify; it stays valid because the_app keeps a
    // reference to the application for the process's life.
    webkit_web_context_register_uri_scheme(app->context, app->setup.scheme.c_str(), serve_page_asset, app.get(), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(app->context);
    webkit_security_manager_register_uri_scheme_as_secure(security, app->setup.scheme.c_str());

    if (!app->setup.default_icons.empty()) {
        GList* icons = nullptr;
        for (const RgbaImage& image : app->setup.default_icons) {
            // Images that cannot be converted are left out of the icon list.
            if (GdkPixbuf* pixbuf = pixbuf_from_rgba(image)) icons = g_list_append(icons, pixbuf);
        }
        gtk_window_set_default_icon_list(icons);
        g_list_free_full(icons, g_object_unref);
    }

    std::lock_guard lock(app_mutex);
    the_app = new AppHandle(app);  // kept for the process's life
    return app;
}

// setup is handed to run_on_main_thread; when it fails, its error is kept and the loop told to
// quit, and run_app returns that error instead of an exit code. setup_error is cleared first so a
// later run does not report an earlier failure.
Result<int> run_app(const AppHandle& app, SetupHook setup, RunEventHandler on_run_event) {
    if (!on_main_thread()) return fail("the event loop runs on the desktop's main thread");
    app->on_run_event = std::move(on_run_event);
    app->setup_error.reset();
    run_on_main_thread([app, setup = std::move(setup)] {
        if (!setup) return;
        if (Result<void> done = setup(app); !done) {
            app->setup_error = std::move(done).take_error();
            app->looping = false;
            gtk_main_quit();
        }
    });
    // looping tells ask_run_event that there is a loop for gtk_main_quit to end.
    app->looping = true;
    gtk_main();
    app->looping = false;
    if (app->setup_error) return *app->setup_error;
    return app->exit_code;
}

// The request is carried to the main thread, where ask_run_event lets the run event handler
// decide.
void request_exit(const AppHandle& app, std::optional<int> exit_code) {
    run_on_main_thread([app, exit_code] { ask_run_event(*app, exit_code); });
}

// --- Windows -------------------------------------------------------------------------------------

GtkWindow* gtk_window_of(const AppHandle& app, std::string_view label) {
    WindowRecord* record = app->find(label);
    return record != nullptr ? record->window : nullptr;
}

WebKitWebView* web_view_of(const AppHandle& app, std::string_view label) {
    WindowRecord* record = app->find(label);
    return record != nullptr ? record->view : nullptr;
}

std::optional<std::string> find_webview_window(const AppHandle& app, std::string_view webview_label) {
    // One web view a window, labelled as its window.
    if (WindowRecord* record = app->find(webview_label); record != nullptr && record->view != nullptr) {
        return record->label;
    }
    return std::nullopt;
}

// Empty for an unknown label or a window without a view; otherwise the window's own label, which
// its single view shares.
std::vector<std::string> window_webview_labels(const AppHandle& app, std::string_view window_label) {
    WindowRecord* record = app->find(window_label);
    if (record == nullptr || record->view == nullptr) return {};
    return {record->label};
}

std::vector<std::string> window_labels(const AppHandle& app) {
    std::vector<std::string> labels;
    for (const auto& record : app->windows) labels.push_back(record->label);
    return labels;
}

// Refused off the main thread or for a label already in use; otherwise the window is recorded, its
// page starts loading, and it is shown.
Result<void> build_webview_window(const AppHandle& app, const WebWindowSpec& spec) {
    if (!on_main_thread()) return fail("windows are built on the main thread only");
    if (app->find(spec.label) != nullptr) return fail("a window with the label `" + spec.label + "` already exists");

    auto record = std::make_unique<WindowRecord>();
    record->label = spec.label;
    record->min_width = spec.min_width;
    record->min_height = spec.min_height;

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The bridge is injected at document start in the top frame only, before any page script runs
    // there.
    WebKitUserScript* bridge = webkit_user_script_new(bridge_script(handler_name).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name, nullptr);

    WebKitSettings* settings = webkit_settings_new();
    // Developer tools and windows opened by scripts are turned off for every view.
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app->context, "user-content-manager",
                                              content, "settings", settings, nullptr));
    g_object_unref(settings);

    // The tag is freed by free_view_tag when the message handler is disconnected from the content
    // manager.
    auto* tag = new ViewTag{app.get(), spec.label, {}};
    g_weak_ref_init(&tag->view, view);
    const std::string signal = std::string("script-message-with-reply-received::") + handler_name;
    g_signal_connect_data(content, signal.c_str(), G_CALLBACK(on_script_message), tag, free_view_tag, GConnectFlags{});
    g_object_unref(content);  // the view holds it
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), app.get());

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), spec.width, spec.height);
    GdkGeometry geometry{};
    geometry.min_width = spec.min_width;
    geometry.min_height = spec.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    // The view's size request holds the minimum inside the window as well as the geometry hints.
    gtk_widget_set_size_request(GTK_WIDGET(view), spec.min_width, spec.min_height);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

    record->window = GTK_WINDOW(window);
    record->view = view;
    // record.get() stays valid after the move into windows; the record is erased only in
    // on_window_destroyed, once this window is gone.
    g_signal_connect(window, "configure-event", G_CALLBACK(keep_minimum_size), record.get());
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), app.get());
    app->windows.push_back(std::move(record));

    const std::string page = app->setup.scheme + "://" + app->setup.host + "/" + spec.page;
    webkit_web_view_load_uri(view, page.c_str());
    gtk_widget_show_all(window);
    return {};
}

namespace {

// The checks shared by each window operation: the main thread, and a window with that label.
Result<GtkWindow*> window_for(const AppHandle& app, std::string_view label) {
    if (!on_main_thread()) return fail("windows are changed on the main thread only");
    GtkWindow* window = gtk_window_of(app, label);
    if (window == nullptr) return fail("no window has the label `" + std::string(label) + "`");
    return window;
}

}  // namespace

Result<void> unminimize_window(const AppHandle& app, std::string_view label) {
    auto window = window_for(app, label);
    if (!window) return std::move(window).take_error();
    gtk_window_deiconify(*window);
    return {};
}

Result<void> show_window(const AppHandle& app, std::string_view label) {
    auto window = window_for(app, label);
    if (!window) return std::move(window).take_error();
    gtk_widget_show_all(GTK_WIDGET(*window));
    return {};
}

Result<void> focus_window(const AppHandle& app, std::string_view label) {
    auto window = window_for(app, label);
    if (!window) return std::move(window).take_error();
    gtk_window_present(*window);
    return {};
}

Result<void> close_window(const AppHandle& app, std::string_view label) {
    auto window = window_for(app, label);
    if (!window) return std::move(window).take_error();
    // Asks the window to close as the user's close would; when it is destroyed,
    // on_window_destroyed drops its record and, for the last window, asks the run to end.
    gtk_window_close(*window);
    return {};
}

}  // namespace murla::platform
