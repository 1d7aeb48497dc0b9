#pragma once
// The page in the tray's real window, for tests: the window "main" of the desktop shell with the
// packed page assets, the scheme, the content security policy and the bridge `murlaInvoke`, whose
// calls reach a scripted dispatcher that answers from fixtures and records every call. Everything
// runs on the calling (main) thread; waiting turns the GTK main loop.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <nlohmann/json.hpp>

#include "desktop/page_call.h"
#include "support/wait_limit.h"
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace murla::test {

using Json = nlohmann::ordered_json;

// Connects to a display (a private Xvfb unless MURLA_TEST_DISPLAY names one to use) and builds the
// desktop application as the tray does. Once per
// process. Empty on success, else why there is none.
std::string start_test_display();

// One call from the page that waits for its answer.
class PageReply {
public:
    virtual ~PageReply() = default;
    virtual void answer(const std::string& json) = 0;
    virtual void refuse(const std::string& text) = 0;
};

struct PageCall {
    std::string name;
    Json args;
};

struct PageOptions {
    bool dark = false;
    // Leaves GTK's dark preference as the tray set it (dark above is then not applied).
    bool keep_gtk_scheme = false;
    // Records in the page when each large answer was parsed (window.__murlaParses: [start, end]
    // in the page's clock), for the redraw figures.
    bool time_parses = false;
    int width = 780;
    int height = 560;
};

class PageHarness {
public:
    // Answers one call now, or keeps the reply to answer later.
    using Handler = std::function<void(const Json& args, std::shared_ptr<PageReply> reply)>;

    explicit PageHarness(Json snapshot, PageOptions options = {});
    ~PageHarness();
    PageHarness(const PageHarness&) = delete;
    PageHarness& operator=(const PageHarness&) = delete;

    // Builds the window "main" and waits for the page's first drawing. False when it never came.
    bool open();

    // What `snapshot` answers from now on.
    void set_snapshot(Json snapshot);
    Json& snapshot() { return snapshot_; }
    // Makes `snapshot` refuse with this text (empty: answer again).
    void refuse_snapshot(std::string text) { snapshot_refusal_ = std::move(text); }
    // Sets how a command is answered; every command not set answers null.
    void on(const std::string& name, Handler handler) { handlers_[name] = std::move(handler); }
    // Hands the command's calls to the tray's own dispatcher, which answers them as the tray does
    // (through the process-wide hub, and the daemons named by the calls).
    void use_tray_command(const std::string& name) { tray_commands_.insert(name); }
    // How many calls of such a command the tray has answered or refused so far (from any thread).
    std::size_t tray_answers(const std::string& name) const;

    // Every call so far, in order; and those of one command.
    const std::vector<PageCall>& calls() const { return calls_; }
    std::vector<PageCall> calls_of(const std::string& name) const;
    size_t count(const std::string& name) const;
    void forget_calls() { calls_.clear(); }

    // Runs script in the page and gives its value as JSON (undefined reads as null).
    Json eval(const std::string& expression);
    // Runs statements in the page.
    void run(const std::string& statements);

    // Turns the main loop until `done` holds or the time is up; whether it held.
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = testing::ready_limit);
    // Waits until the page has taken the answer of a `snapshot` call made after this moment.
    bool wait_for_poll();
    // Turns the main loop for a while.
    void pump(std::chrono::milliseconds time);

    // How many times the page's content security policy refused something so far (-1: the
    // counter never ran).
    int policy_violations();

    // A real key press and release in the web view, as the keyboard gives it (GDK key value).
    void press_key(unsigned keyval);
    // Closes the window as its close button does.
    void close();

    // Whether the window still stands (Escape closes it through `close_window`).
    bool window_open() const { return window_ != nullptr; }
    // Writes a PNG of what the web view shows, or of the whole page.
    bool screenshot(const std::string& png_path, bool whole_page = false);
    WebKitWebView* view() const { return view_; }

    // When the last `snapshot` answer was handed to the bridge.
    std::chrono::system_clock::time_point answered_at() const { return answered_at_; }

    // Called by the bridge.
    void dispatch(const std::string& name, const std::string& args_json,
                  std::shared_ptr<desktop::PageResponder> responder);
    void window_gone() { window_ = nullptr; view_ = nullptr; }

private:
    Json snapshot_;
    std::string snapshot_refusal_;
    PageOptions options_;
    std::map<std::string, Handler> handlers_;
    std::set<std::string> tray_commands_;
    std::map<std::string, std::shared_ptr<std::atomic<std::size_t>>> tray_answers_;
    std::vector<PageCall> calls_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::chrono::system_clock::time_point answered_at_;
};

// The snapshot fixture of that name from tests/page/fixtures.
Json load_fixture(const std::string& name);

// A deleted-list answer with `count` realistic items, written as the tray writes one: the matches
// of the search from the `from`th up to the `shown`th, with the counts, as the answer numbered `list`.
Json deleted_list(int count, int offset = 0, const std::string& query = "", std::size_t shown = 200,
                  std::size_t from = 0, std::uint64_t list = 1);

// A snapshot written as the tray writes one, of two roots whose names, paths, server, problems,
// recent changes and conflict hold words of 70 to 160 letters without a blank, and a notice that
// names such a path.
Json long_names_snapshot();

// A snapshot of `roots` roots that are up, each with `recent` recent changes.
Json big_snapshot(int roots, int recent);

}  // namespace murla::test
