#include "page/page_harness.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <gtk/gtk.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include "gui/app_context.h"
#include "gui/invoke.h"
#include "gui/main_window.h"
#include "gui/page_assets.h"
#include "desktop/desktop_app.h"
#include "desktop/web_engine_webkit.h"
#include "support/test_desktop.h"
#include "support/wait_limit.h"

namespace murla::test {
namespace {

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts the policy's refusals as the page reports them: every refusal that the engine writes to
// the console as "Refused to ..." also fires this event. (The shell's ephemeral web context writes
// no console lines anywhere, even with console output turned on, so the event is what can be seen.)
constexpr const char* violation_counter = R"JS(
(() => {
  let violations = 0;
  document.addEventListener('securitypolicyviolation', () => { violations += 1; });
  Object.defineProperty(window, '__murlaViolations', { get: () => violations });
})();
)JS";

// Times every parse of a large JSON text; it runs before the bridge, which keeps JSON.parse.
constexpr const char* parse_timer = R"JS(
(() => {
  const parse = JSON.parse;
  const times = [];
  Object.defineProperty(window, '__murlaParses', { value: times });
  JSON.parse = function (text, reviver) {
    const start = performance.now();
    const value = parse.call(JSON, text, reviver);
    if (typeof text === 'string' && text.length > 100000) times.push([start, performance.now()]);
    return value;
  };
})();
)JS";

// Hands the tray's answer on to the page, and counts it once it has.
class CountingResponder : public desktop::PageResponder {
public:
    CountingResponder(std::shared_ptr<desktop::PageResponder> page, std::shared_ptr<std::atomic<std::size_t>> count)
        : page_(std::move(page)), count_(std::move(count)) {}
    void answer(std::string json) override {
        page_->answer(std::move(json));
        ++*count_;
    }
    void refuse(std::string text) override {
        page_->refuse(std::move(text));
        ++*count_;
    }
    void report_delivery(Delivered report) override { page_->report_delivery(std::move(report)); }

private:
    std::shared_ptr<desktop::PageResponder> page_;
    std::shared_ptr<std::atomic<std::size_t>> count_;
};

// The harness that takes the page's calls now; the shell's call handler hands them on.
PageHarness* current = nullptr;

// The one desktop application of the test program, as the tray builds it: the packed page
// assets, the application context and its policy, the scheme and the bridge.
struct Shell {
    gui::AppContext context;
    desktop::AppHandle app;
};
Shell* shell = nullptr;

}  // namespace

std::string start_test_display() {
    static std::string outcome = [] {
        if (const char* given = getenv("MURLA_TEST_DISPLAY"); given && *given) {
            setenv("DISPLAY", given, 1);
        } else {
            try {
                // Its servers end with the process, as the application does; its end at exit
                // removes its home.
                static testing::TestDesktop desktop;
                desktop.end_with_the_process();
            } catch (const std::exception& failed) {
                return std::string(failed.what());
            }
        }
        auto* made = new Shell{gui::build_app_context(gui::make_page_assets()), nullptr};
        auto setup = gui::desktop_setup(made->context, [](std::string name, std::string args,
                                                          std::shared_ptr<desktop::PageResponder> responder) {
            if (current == nullptr) {
                responder->refuse("no page harness");
                return;
            }
            current->dispatch(name, args, std::move(responder));
        });
        auto app = desktop::build_desktop_app(std::move(setup));
        if (!app) return "cannot build the application: " + app.error();
        made->app = *app;
        shell = made;
        return std::string();
    }();
    return outcome;
}

PageHarness::PageHarness(Json snapshot, PageOptions options) : snapshot_(std::move(snapshot)), options_(options) {}

PageHarness::~PageHarness() {
    handlers_.clear();
    close();
    wait_until([&] { return window_ == nullptr; }, murla::testing::ready_limit);
    pump(std::chrono::milliseconds(50));
    if (current == this) current = nullptr;
}

namespace {
void on_destroy(GtkWidget*, gpointer data) { static_cast<PageHarness*>(data)->window_gone(); }
}  // namespace

bool PageHarness::open() {
    if (!shell) throw std::runtime_error("no desktop: start_test_display first");
    current = this;
    if (!options_.keep_gtk_scheme) {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", options_.dark ? TRUE : FALSE,
                     nullptr);
    }
    desktop::WebWindowSpec spec = gui::main_window_spec();
    spec.width = options_.width;
    spec.height = options_.height;
    if (auto built = desktop::build_webview_window(shell->app, spec); !built) {
        throw std::runtime_error("cannot build the window: " + built.error());
    }
    // The page has not loaded yet: the main loop has not turned since the build.
    view_ = desktop::web_view_of(shell->app, spec.label);
    window_ = GTK_WIDGET(desktop::gtk_window_of(shell->app, spec.label));
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
    if (options_.time_parses) {
        // The timer goes first, then the bridge again as the shell made it.
        webkit_user_content_manager_remove_all_scripts(content);
        std::vector<std::string> sources{std::string(parse_timer)};
        sources.insert(sources.end(), shell->context.page_api_scripts.begin(), shell->context.page_api_scripts.end());
        for (const std::string& source : sources) {
            WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                                              nullptr);
            webkit_user_content_manager_add_script(content, script);
            webkit_user_script_unref(script);
        }
    }
    WebKitUserScript* counter = webkit_user_script_new(violation_counter, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, counter);
    webkit_user_script_unref(counter);
    return wait_until([&] {
        return view_ && !webkit_web_view_is_loading(view_) &&
               eval("document.getElementById('overall-text').textContent").dump() != "\"Murla\"";
    }, std::chrono::seconds(90));
}

void PageHarness::set_snapshot(Json snapshot) { snapshot_ = std::move(snapshot); }

namespace {
// The shell's responder, as the tests see it.
class ShellReply : public PageReply {
public:
    explicit ShellReply(std::shared_ptr<desktop::PageResponder> responder) : responder_(std::move(responder)) {}
    void answer(const std::string& json) override { responder_->answer(json); }
    void refuse(const std::string& text) override { responder_->refuse(text); }

private:
    std::shared_ptr<desktop::PageResponder> responder_;
};
}  // namespace

std::size_t PageHarness::tray_answers(const std::string& name) const {
    const auto answered = tray_answers_.find(name);
    return answered == tray_answers_.end() ? 0 : answered->second->load();
}

void PageHarness::dispatch(const std::string& name, const std::string& args_json,
                           std::shared_ptr<desktop::PageResponder> responder) {
    Json args = Json::parse(args_json, nullptr, false);
    calls_.push_back({name, args});
    if (tray_commands_.count(name)) {
        auto& answered = tray_answers_[name];
        if (!answered) answered = std::make_shared<std::atomic<std::size_t>>(0);
        gui::invoke_handler(name, args_json, std::make_shared<CountingResponder>(std::move(responder), answered));
        return;
    }
    auto reply = std::make_shared<ShellReply>(std::move(responder));
    if (auto handler = handlers_.find(name); handler != handlers_.end()) {
        handler->second(args, std::move(reply));
        return;
    }
    if (name == "snapshot") {
        answered_at_ = std::chrono::system_clock::now();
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
    if (window_ && shell) (void)desktop::close_window(shell->app, gui::main_window_label);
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
    // The answer to a call made from now on carries what the test set; once it has gone out, a
    // script run after it reaches the page after the answer did.
    size_t asked = count("snapshot");
    if (!wait_until([&] { return count("snapshot") > asked; })) return false;
    pump(std::chrono::milliseconds(20));
    return view_ != nullptr && eval("0") == 0;
}

void PageHarness::pump(std::chrono::milliseconds time) {
    auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {}
        g_usleep(2000);
    }
}

int PageHarness::policy_violations() {
    Json counted = eval("window.__murlaViolations");
    return counted.is_number() ? counted.get<int>() : -1;  // -1: the counter never ran
}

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
            activity["shown"] = activity["path"];
            root["recent"].push_back(activity);
        }
        state["roots"].push_back(root);
    }
    return state;
}

}  // namespace murla::test
