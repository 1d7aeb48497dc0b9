// The web engine on WebKitGTK: the page's scheme, the navigation rules and the call bridge.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "desktop/web_engine.h"
#include "platform/heap.h"

namespace murla::desktop {
namespace {

constexpr const char* handler_name = page_call_handler;

std::string_view mime_type_of(std::string_view path) {
    const auto ends_with = [&](std::string_view end) { return path.ends_with(end); };
    if (ends_with(".html")) return "text/html; charset=utf-8";
    if (ends_with(".js")) return "text/javascript; charset=utf-8";
    if (ends_with(".css")) return "text/css; charset=utf-8";
    if (ends_with(".png")) return "image/png";
    if (ends_with(".svg")) return "image/svg+xml";
    return "application/octet-stream";
}

void finish_not_found(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "the asset was not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// One page shown in a view, from the moment it was committed until the view shows another or is
// destroyed. Main thread only.
struct PageLife {
    bool alive = true;
};

// A reply of the bridge, held until the command answers (which may be after its window closed):
// the reply and the script context it belongs to stay referenced, the web view is never touched.
struct HeldReply {
    const WebEngineSetup& setup;
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::shared_ptr<const PageLife> page;  // the page that made the call

    HeldReply(const WebEngineSetup& s, WebKitScriptMessageReply* r, JSCContext* c, std::shared_ptr<const PageLife> p)
        : setup(s), reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))), page(std::move(p)) {}
    HeldReply(const HeldReply&) = delete;
    HeldReply& operator=(const HeldReply&) = delete;
    ~HeldReply() {
        WebKitScriptMessageReply* r = reply;
        JSCContext* c = context;
        const auto release = [r, c] {
            webkit_script_message_reply_unref(r);
            g_object_unref(c);
        };
        if (setup.on_main_thread()) {
            release();
        } else {
            setup.run_on_main_thread(release);
        }
    }
};

class BridgeResponder final : public PageResponder {
public:
    explicit BridgeResponder(std::shared_ptr<HeldReply> held) : held_(std::move(held)) {}

    void answer(std::string json) override { deliver(answer_envelope(json)); }
    void refuse(std::string text) override { deliver(refusal_envelope(text)); }
    void report_delivery(Delivered report) override { report_ = std::move(report); }

private:
    void deliver(std::string envelope) {
        if (answered_.exchange(true)) return;
        // Replies go out on the main thread; the main thread never waits for a command.
        held_->setup.run_on_main_thread(
            [held = held_, envelope = std::move(envelope), report = std::move(report_)]() mutable {
                const bool handed = held->page->alive;
                JSCValue* value = jsc_value_new_string(held->context, envelope.c_str());
                webkit_script_message_reply_return_value(held->reply, value);
                g_object_unref(value);
                const std::size_t size = envelope.size();
                std::string().swap(envelope);
                platform::give_back_after(size);
                if (report) report(handed);
            });
    }

    std::shared_ptr<HeldReply> held_;
    std::atomic<bool> answered_{false};
    Delivered report_;
};

// The member's text with all its bytes: a NUL inside it stays (the name "snapshot\0x" is not
// "snapshot").
std::string string_property(JSCValue* object, const char* name) {
    JSCValue* member = jsc_value_object_get_property(object, name);
    std::string out;
    if (member != nullptr && jsc_value_is_string(member)) {
        GBytes* bytes = jsc_value_to_string_as_bytes(member);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        if (data != nullptr) out.assign(data, size);
        g_bytes_unref(bytes);
    }
    if (member != nullptr) g_object_unref(member);
    return out;
}

// WebKit says once, as a warning, that it draws without OpenGL; that is by design here (see
// start_desktop), so the line is left out of the program's error output. Other lines pass.
void leave_out_software_drawing_notice(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    if (message != nullptr && std::string_view(message).starts_with("Disabled hardware acceleration because GTK failed")) {
        return;
    }
    g_log_default_handler(domain, level, message, nullptr);
}

class WebKitEngine;

// The page a view shows now, shared by the view's own signals and the bridge's. Main thread only.
struct ViewPage {
    std::shared_ptr<PageLife> now = std::make_shared<PageLife>();

    // The view shows another page, or none: the calls of the one before it are no longer taken.
    void ends() {
        now->alive = false;
        now = std::make_shared<PageLife>();
    }
};
using SharedViewPage = std::shared_ptr<ViewPage>;

struct ViewTag {
    const WebKitEngine* engine;
    std::string label;
    GWeakRef view;
    SharedViewPage page = std::make_shared<ViewPage>();
};

class WebKitEngine final : public WebEngine {
public:
    explicit WebKitEngine(WebEngineSetup setup) : setup_(std::move(setup)) {
        g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, leave_out_software_drawing_notice, nullptr);
        // No data on disk: cookies, caches and storage live and die with the process.
        context_ = webkit_web_context_new_ephemeral();
        webkit_web_context_register_uri_scheme(context_, setup_.app.scheme.c_str(), serve_page_asset, this, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
        webkit_security_manager_register_uri_scheme_as_secure(security, setup_.app.scheme.c_str());
    }
    ~WebKitEngine() override { g_object_unref(context_); }

    GtkWidget* make_view(const std::string& label, const std::string& uri, int min_width, int min_height) override {
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        for (const std::string& source : setup_.app.page_scripts) {  // the bridge among them
            WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
            webkit_user_content_manager_add_script(content, script);
            webkit_user_script_unref(script);
        }
        webkit_user_content_manager_register_script_message_handler_with_reply(content, handler_name, nullptr);

        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        // The desktop is reached without OpenGL (see start_desktop): the page is drawn in software,
        // which for a page of text and buttons is no loss.
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

        auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                                  content, "settings", settings, nullptr));
        g_object_unref(settings);

        auto* tag = new ViewTag{this, label, {}};
        g_weak_ref_init(&tag->view, view);
        const std::string signal = std::string("script-message-with-reply-received::") + handler_name;
        g_signal_connect_data(content, signal.c_str(), G_CALLBACK(on_script_message), tag, free_view_tag, GConnectFlags{});
        g_object_unref(content);  // the view holds it
        g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), this);
        // Each handler holds the view's page of its own, whatever ends first.
        g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed), new SharedViewPage(tag->page),
                              free_view_page, GConnectFlags{});
        g_signal_connect_data(view, "destroy", G_CALLBACK(on_view_destroyed), new SharedViewPage(tag->page),
                              free_view_page, GConnectFlags{});

        gtk_widget_set_size_request(GTK_WIDGET(view), min_width, min_height);
        webkit_web_view_load_uri(view, uri.c_str());
        return GTK_WIDGET(view);
    }

private:
    // "murla://app/index.html": the page's assets, with the policy's header where one is given.
    static void serve_page_asset(WebKitURISchemeRequest* request, gpointer data) {
        const AppSetup& setup = static_cast<WebKitEngine*>(data)->setup_.app;
        GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED_PATH, nullptr);
        if (uri == nullptr) return finish_not_found(request);
        const char* host = g_uri_get_host(uri);
        std::string path = g_uri_get_path(uri);
        const bool own_host = host != nullptr && setup.host == host;
        g_uri_unref(uri);
        if (!own_host) return finish_not_found(request);
        if (path.empty() || path == "/") path = "/index.html";  // the root is the document

        std::optional<std::string> bytes = setup.pages.get_asset ? setup.pages.get_asset(path) : std::nullopt;
        if (!bytes) return finish_not_found(request);
        auto* owned = new std::string(std::move(*bytes));
        GBytes* body = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                                  [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
        WebKitURISchemeResponse* response =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
        webkit_uri_scheme_response_set_status(response, 200, "OK");
        webkit_uri_scheme_response_set_content_type(response, std::string(mime_type_of(path)).c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        if (setup.pages.content_security_policy) {
            if (auto policy = setup.pages.content_security_policy(path)) {
                soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
            }
        }
        webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
        g_bytes_unref(body);
    }

    // Only the application's own pages, in the top frame and in frames; no new windows.
    static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data) {
        const AppSetup& setup = static_cast<WebKitEngine*>(data)->setup_.app;
        switch (type) {
            case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
                auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
                WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
                const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                if (uri != nullptr && is_own_page(uri, setup.scheme, setup.host)) {
                    webkit_policy_decision_use(decision);
                } else {
                    webkit_policy_decision_ignore(decision);
                }
                return TRUE;
            }
            case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
                webkit_policy_decision_ignore(decision);
                return TRUE;
            default:
                return FALSE;
        }
    }

    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer data) {
        auto* tag = static_cast<ViewTag*>(data);
        const AppSetup& setup = tag->engine->setup_.app;
        auto held = std::make_shared<HeldReply>(tag->engine->setup_, reply, jsc_value_get_context(value), tag->page->now);
        auto responder = std::make_shared<BridgeResponder>(held);

        std::string uri;
        if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&tag->view))) {
            if (const char* current = webkit_web_view_get_uri(view)) uri = current;
            g_object_unref(view);
        }
        if (!page_call_allowed(tag->label, uri, setup.call_label, setup.scheme, setup.host) || !setup.on_call ||
            !jsc_value_is_object(value)) {
            responder->refuse(std::string(call_refused_text));
            return TRUE;
        }
        setup.on_call(string_property(value, "name"), string_property(value, "args"), responder);
        return TRUE;
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_COMMITTED) (*static_cast<SharedViewPage*>(data))->ends();
    }

    static void on_view_destroyed(GtkWidget*, gpointer data) { (*static_cast<SharedViewPage*>(data))->ends(); }

    static void free_view_page(gpointer data, GClosure*) { delete static_cast<SharedViewPage*>(data); }

    static void free_view_tag(gpointer data, GClosure*) {
        auto* tag = static_cast<ViewTag*>(data);
        g_weak_ref_clear(&tag->view);
        delete tag;
    }

    WebEngineSetup setup_;
    WebKitWebContext* context_ = nullptr;
};

}  // namespace
}  // namespace murla::desktop

extern "C" __attribute__((visibility("default"))) murla::desktop::WebEngine* murla_make_web_engine(
    murla::desktop::WebEngineSetup* setup) {
    return new murla::desktop::WebKitEngine(std::move(*setup));
}
