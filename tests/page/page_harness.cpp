#include "page/page_harness.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include "page/xvfb.h"

namespace murla::test {
namespace {

// The page's content security policy as the tray serves it, with the page script's digest added
// to script-src.
std::string page_policy(const std::string& script) {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(script.data()), static_cast<gssize>(script.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum, digest, &length);
    g_checksum_free(checksum);
    gchar* base64 = g_base64_encode(digest, length);
    std::string policy = std::string("default-src 'self'; script-src 'self' 'sha256-") + base64 +
                         "'; style-src 'self'; img-src 'self'; connect-src 'self'";
    g_free(base64);
    return policy;
}

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Serves murla://page/{index.html, app.js, style.css} from the source folder "ui".
void serve_asset(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = "/index.html";
    static const std::map<std::string, std::string> types = {
        {"/index.html", "text/html"}, {"/app.js", "text/javascript"}, {"/style.css", "text/css"}};
    auto type = types.find(path);
    if (type == types.end()) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    std::string body = read_whole(std::string(MURLA_UI_DIR) + path);
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    webkit_uri_scheme_response_set_content_type(response, (type->second + "; charset=utf-8").c_str());
    if (path == "/index.html") {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        std::string script = read_whole(std::string(MURLA_UI_DIR) + "/app.js");
        soup_message_headers_append(headers, "Content-Security-Policy", page_policy(script).c_str());
        webkit_uri_scheme_response_set_http_headers(response, headers);
    }
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// The page side of the bridge: one frozen global function, and, for the tests, a count of the
// answers taken (to wait for a poll) and when the last answer of each command arrived.
constexpr const char* bridge_script = R"JS(
(() => {
  const channel = window.webkit.messageHandlers.murla;
  const answered = {};
  const arrived = {};
  Object.defineProperty(window, '__murlaAnswered', { value: answered });
  Object.defineProperty(window, '__murlaArrived', { value: arrived });
  const murlaInvoke = (name, args) => channel.postMessage({ name: String(name), args: JSON.stringify(args === undefined ? {} : args) })
    .then((text) => { answered[name] = (answered[name] || 0) + 1; arrived[name] = performance.now(); return JSON.parse(text); },
          (error) => { answered[name] = (answered[name] || 0) + 1; throw (typeof error === 'string' ? error : (error && error.message) || String(error)); });
  Object.defineProperty(window, 'murlaInvoke', { value: Object.freeze(murlaInvoke), writable: false, configurable: false, enumerable: true });
  let violations = 0;
  document.addEventListener('securitypolicyviolation', () => { violations += 1; });
  Object.defineProperty(window, '__murlaViolations', { get: () => violations });
})();
)JS";

class BridgeReply : public PageReply {
public:
    BridgeReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
    ~BridgeReply() override {
        if (reply_) webkit_script_message_reply_return_error_message(reply_, "the call was dropped");
        release();
    }
    void answer(const std::string& json) override {
        if (!reply_) return;
        JSCValue* value = jsc_value_new_string(context_, json.c_str());
        webkit_script_message_reply_return_value(reply_, value);
        g_object_unref(value);
        release();
    }
    void refuse(const std::string& text) override {
        if (!reply_) return;
        webkit_script_message_reply_return_error_message(reply_, text.c_str());
        release();
    }

private:
    void release() {
        if (reply_) webkit_script_message_reply_unref(reply_);
        reply_ = nullptr;
        if (context_) g_object_unref(context_);
        context_ = nullptr;
    }
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    auto* harness = static_cast<PageHarness*>(data);
    JSCValue* name = jsc_value_object_get_property(message, "name");
    JSCValue* args = jsc_value_object_get_property(message, "args");
    gchar* name_text = jsc_value_to_string(name);
    gchar* args_text = jsc_value_to_string(args);
    auto answer = std::make_shared<BridgeReply>(reply, jsc_value_get_context(message));
    std::string command = name_text, arguments = args_text;
    g_free(name_text);
    g_free(args_text);
    g_object_unref(name);
    g_object_unref(args);
    harness->dispatch(command, arguments, std::move(answer));
    return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) { static_cast<PageHarness*>(data)->window_gone(); }

// The page's console goes to the web process's standard error; while the web process starts,
// our standard error is a pseudo-terminal (so that the lines come unbuffered), read here.
struct Console {
    int master = -1;
    int terminal = -1;
    std::string text;
};
Console& console() {
    static Console instance;
    return instance;
}
gboolean read_console(gint fd, GIOCondition, gpointer) {
    char buffer[4096];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        console().text.append(buffer, static_cast<size_t>(got));
    }
    return G_SOURCE_CONTINUE;
}
int console_terminal() {
    if (console().terminal >= 0) return dup(console().terminal);
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return -1;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    console().master = master;
    console().terminal = slave;
    g_unix_fd_add(master, G_IO_IN, read_console, nullptr);
    return dup(slave);
}

}  // namespace

std::string start_test_display() {
    static std::string outcome = [] {
        static PrivateXServer server;
        if (const char* given = getenv("MURLA_TEST_DISPLAY"); given && *given) {
            setenv("DISPLAY", given, 1);
        } else if (auto failed = server.start(); !failed.empty()) {
            return failed;
        }
        if (!gtk_init_check(nullptr, nullptr)) return std::string("cannot open the display ") + std::string(getenv("DISPLAY") ? getenv("DISPLAY") : "");
        return std::string();
    }();
    return outcome;
}

PageHarness::PageHarness(Json snapshot, PageOptions options) : snapshot_(std::move(snapshot)), options_(options) {}

PageHarness::~PageHarness() {
    handlers_.clear();
    if (window_) gtk_widget_destroy(window_);
    pump(std::chrono::milliseconds(50));
}

bool PageHarness::open() {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", options_.dark ? TRUE : FALSE,
                 nullptr);
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "murla", serve_asset, nullptr, nullptr);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* bridge = webkit_user_script_new(bridge_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);
    g_signal_connect(content, "script-message-with-reply-received::murla", G_CALLBACK(on_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "murla", nullptr);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         content, nullptr));
    g_object_unref(context);
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "Murla Tray");
    gtk_window_set_default_size(GTK_WINDOW(window_), options_.width, options_.height);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    gtk_widget_show_all(window_);

    // The web process takes our standard error as its own when it starts, and writes the page's
    // console there.
    fflush(stderr);
    int terminal = console_terminal();
    if (terminal >= 0) {
        saved_stderr_ = dup(2);
        dup2(terminal, 2);
        ::close(terminal);
    }
    webkit_web_view_load_uri(view_, "murla://page/index.html");
    bool drawn = wait_until([&] {
        return view_ && !webkit_web_view_is_loading(view_) &&
               eval("document.getElementById('overall-text').textContent").dump() != "\"Murla\"";
    });
    if (saved_stderr_ >= 0) {
        fflush(stderr);
        dup2(saved_stderr_, 2);
        ::close(saved_stderr_);
        saved_stderr_ = -1;
    }
    return drawn;
}

void PageHarness::set_snapshot(Json snapshot) { snapshot_ = std::move(snapshot); }

void PageHarness::dispatch(const std::string& name, const std::string& args_json, std::shared_ptr<PageReply> reply) {
    Json args = Json::parse(args_json, nullptr, false);
    calls_.push_back({name, args});
    if (auto handler = handlers_.find(name); handler != handlers_.end()) {
        handler->second(args, std::move(reply));
        return;
    }
    if (name == "snapshot") {
        if (snapshot_refusal_.empty()) reply->answer(snapshot_.dump());
        else reply->refuse(snapshot_refusal_);
        return;
    }
    if (name == "close_window") {
        // As the tray does: the window goes, the process stays.
        reply->answer("null");
        close();
        return;
    }
    reply->answer("null");
}

void PageHarness::press_key(unsigned keyval) {
    if (!view_) return;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(view_));
    GdkKeymapKey* keys = nullptr;
    gint found = 0;
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &found);
    guint16 keycode = found > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
    g_free(keys);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        if (!view_) return;
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window_)));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        event->key.hardware_keycode = keycode;
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        gtk_main_do_event(event);
        gdk_event_free(event);
        pump(std::chrono::milliseconds(20));
    }
}

void PageHarness::close() {
    if (window_) gtk_widget_destroy(window_);
}

std::vector<PageCall> PageHarness::calls_of(const std::string& name) const {
    std::vector<PageCall> found;
    for (const auto& call : calls_) if (call.name == name) found.push_back(call);
    return found;
}

size_t PageHarness::count(const std::string& name) const {
    size_t found = 0;
    for (const auto& call : calls_) found += call.name == name;
    return found;
}

namespace {
struct Evaluation {
    bool done = false;
    std::string json;
    std::string error;
};
void evaluated(GObject* source, GAsyncResult* result, gpointer data) {
    auto* evaluation = static_cast<Evaluation*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (error) {
        evaluation->error = error->message;
        g_error_free(error);
    } else {
        if (jsc_value_is_string(value)) {
            gchar* text = jsc_value_to_string(value);
            evaluation->json = text;
            g_free(text);
        }
        g_object_unref(value);
    }
    evaluation->done = true;
}
}  // namespace

Json PageHarness::eval(const std::string& expression) {
    if (!view_) throw std::runtime_error("no page to run script in");
    std::string script = "(() => { const value = (" + expression + "); return value === undefined ? 'null' : JSON.stringify(value); })()";
    auto evaluation = std::make_shared<Evaluation>();
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, evaluated,
                                        evaluation.get());
    while (!evaluation->done) g_main_context_iteration(nullptr, TRUE);
    if (!evaluation->error.empty()) throw std::runtime_error("script failed: " + evaluation->error + " in " + expression);
    return Json::parse(evaluation->json);
}

void PageHarness::run(const std::string& statements) { eval("(() => { " + statements + "\n})()"); }

bool PageHarness::wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        pump(std::chrono::milliseconds(10));
    }
    return true;
}

bool PageHarness::wait_for_poll() {
    size_t asked = count("snapshot");
    return wait_until([&] {
        return view_ && eval("window.__murlaAnswered.snapshot || 0").get<size_t>() > asked;
    });
}

void PageHarness::pump(std::chrono::milliseconds time) {
    auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {}
        g_usleep(2000);
    }
}

std::string PageHarness::console_text() {
    if (console().master >= 0) read_console(console().master, G_IO_IN, nullptr);
    return console().text;
}

int PageHarness::refused_lines() {
    std::istringstream lines(console_text());
    int refused = 0;
    for (std::string line; std::getline(lines, line);) refused += line.find("Refused") != std::string::npos;
    return refused;
}

int PageHarness::policy_violations() { return eval("window.__murlaViolations").get<int>(); }

namespace {
struct Shot {
    bool done = false;
    bool written = false;
    std::string path;
};
void shot_taken(GObject* source, GAsyncResult* result, gpointer data) {
    auto* shot = static_cast<Shot*>(data);
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    if (surface) {
        shot->written = cairo_surface_write_to_png(surface, shot->path.c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
    }
    shot->done = true;
}
}  // namespace

bool PageHarness::screenshot(const std::string& png_path, bool whole_page) {
    if (!view_) return false;
    Shot shot;
    shot.path = png_path;
    webkit_web_view_get_snapshot(view_, whole_page ? WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT : WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 shot_taken, &shot);
    while (!shot.done) g_main_context_iteration(nullptr, TRUE);
    return shot.written;
}

Json load_fixture(const std::string& name) {
    std::string text = read_whole(std::string(MURLA_PAGE_FIXTURES) + "/" + name);
    if (text.empty()) throw std::runtime_error("no fixture " + name);
    return Json::parse(text);
}

Json deleted_list(int count, int offset) {
    static const char* folders[] = {"reports/2026", "photos/raw", "code/murla", "letters", "music/live"};
    static const char* devices[] = {"ana-laptop", "office-pc", "phone"};
    Json items = Json::array();
    for (int i = offset; i < offset + count; ++i) {
        Json item;
        bool dir = i % 7 == 3;
        item["id"] = "d" + std::to_string(1000 + i);
        item["seq"] = 90000 + i;
        item["time"] = 1797250000 - i * 60;
        item["device_name"] = devices[i % 3];
        item["path"] = std::string(folders[i % 5]) + "/item-" + std::to_string(i) + (dir ? "" : ".txt");
        item["kind"] = dir ? "dir" : "file";
        item["bytes"] = 1536 * (i + 1);
        item["files"] = dir ? 3 : 0;
        item["folder_gone"] = i % 11 == 5;
        item["when"] = "2 Dec " + std::to_string(10 + i % 10) + ":" + std::to_string(10 + i % 50);
        item["size"] = dir ? "3 files, 4.5 KiB" : std::to_string(1.5 * (i + 1)).substr(0, 4) + " KiB";
        items.push_back(item);
    }
    Json list;
    list["at"] = 1797256900;
    list["at_when"] = "15:21";
    list["head"] = 123456;
    list["items"] = items;
    return list;
}

Json big_snapshot(int roots, int recent) {
    Json state = load_fixture("three_roots.json");
    Json model = state["roots"][0];
    state["light"] = "synced";
    state["light_word"] = "synced";
    state["roots"] = Json::array();
    for (int r = 0; r < roots; ++r) {
        Json root = model;
        root["root_id"] = "root" + std::to_string(r);
        root["name"] = "Folder " + std::to_string(r);
        root["path"] = "/home/ana/Sync/Folder " + std::to_string(r);
        root["recent"] = Json::array();
        for (int i = 0; i < recent; ++i) {
            Json activity;
            activity["time"] = 1797250000 - i * 30;
            activity["direction"] = i % 2 ? "down" : "up";
            activity["change"] = i % 3 ? "changed" : "added";
            activity["path"] = "projects/part-" + std::to_string(i % 10) + "/file-" + std::to_string(i) + ".txt";
            activity["to"] = nullptr;
            activity["when"] = "14:" + std::to_string(10 + i % 50);
            root["recent"].push_back(activity);
        }
        state["roots"].push_back(root);
    }
    return state;
}

}  // namespace murla::test
