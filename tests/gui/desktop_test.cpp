// The desktop shell for real, under an Xvfb of the test's own with trayer: the window "main", the
// page's scheme with its policy header, the bridge between the page and the tray, and a page
// that the policy lets load without a single refusal.

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "gui/desktop_fixture.h"
#include "gui/main_window.h"
#include "gui/invoke.h"
#include "gui/window_shell.h"
#include "hub/hub.h"
#include "hub/hub_cell.h"
#include "support/test_daemon.h"

namespace murla::testing {
namespace {

std::string ui_file(const std::string& name) {
    std::ifstream in(std::filesystem::path(MURLA_UI_FOLDER) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The one mapped window with this title, when there is exactly one.
std::optional<x11::WindowInfo> the_window_titled(const std::string& title) {
    auto found = x11::mapped_windows_titled(title);
    if (found.size() != 1) return std::nullopt;
    return std::move(found[0]);
}

// Whether the window is there and mapped; a window already gone is not.
bool is_mapped(unsigned long id) {
    const auto info = x11::window_info(id);
    return info && info->mapped;
}

std::size_t run_events_without_code() {
    DesktopWorld& world = desktop_world();
    std::lock_guard lock(world.mutex);
    return static_cast<std::size_t>(std::count(world.run_events.begin(), world.run_events.end(), std::nullopt));
}

TEST(MainWindow, BuiltOnDemandBroughtBackAndClosedWithoutEndingTheTray) {
    desktop_world();
    auto hub = std::make_shared<hub::Hub>();
    HUB.fill(hub);
    run_in_app([&](const desktop::AppHandle& app) {
        EXPECT_TRUE(on_main<std::vector<std::string>>([&] { return desktop::window_labels(app); }).empty())
            << "no window until one is asked for";

        gui::open_main_window(app);
        EXPECT_EQ(on_main<std::vector<std::string>>([&] { return desktop::window_labels(app); }),
                  std::vector<std::string>{"main"});
        std::optional<x11::WindowInfo> shown;
        ASSERT_TRUE(eventually([&] { return (shown = the_window_titled("Murla Tray")).has_value(); }));
        const x11::WindowInfo window = *shown;
        EXPECT_EQ(window.width, 780);
        EXPECT_EQ(window.height, 560);

        // Hidden (no window manager here to minimize it), then asked for again: the same window
        // comes back, no second one.
        on_main<bool>([&] {
            gtk_widget_hide(GTK_WIDGET(desktop::gtk_window_of(app, "main")));
            return true;
        });
        ASSERT_TRUE(eventually([&] { return !is_mapped(window.id); }));
        gui::open_main_window(app);
        ASSERT_TRUE(eventually([&] { return is_mapped(window.id); }));
        EXPECT_EQ(x11::mapped_windows_titled("Murla Tray").size(), 1u);
        EXPECT_EQ(on_main<std::vector<std::string>>([&] { return desktop::window_labels(app); }).size(), 1u);

        // Closed as its close button would: the loop goes on, having refused an exit without a code.
        const std::size_t refused_before = run_events_without_code();
        x11::ask_to_close(window.id);
        ASSERT_TRUE(eventually_on_main([&] { return desktop::window_labels(app).empty(); }));
        EXPECT_EQ(run_events_without_code(), refused_before + 1);

        // The next request records its tab and builds a fresh window.
        gui::open_window_at_tab(app, "settings");
        EXPECT_EQ(hub::snapshot_root_states(*hub).tab, (hub::TabRequest{1, "settings"}));
        // The closed window can still be on the display for a moment after its close went out.
        EXPECT_TRUE(eventually([&] {
            shown = the_window_titled("Murla Tray");
            return shown && shown->id != window.id;
        })) << "one window, a fresh one";

        gui::close_main_window(app);
        ASSERT_TRUE(eventually_on_main([&] { return desktop::window_labels(app).empty(); }));
    });
}

// A failed menu action leaves its notice in the hub. The window open when it comes shows it, or,
// with none open, the window built next; a window opened after one that showed it does not.
TEST(MainWindow, ANoticeShowsInOneWindowOnly) {
    auto hub = std::make_shared<hub::Hub>();
    HUB.fill(hub);
    desktop_world().handler = gui::invoke_handler;
    // The notice bar's text, or "" while it is hidden; "polled" once the page has drawn a snapshot.
    const std::string bar = "const bar = document.getElementById('notice');"
                            "const drawn = document.getElementById('overall-text').textContent !== 'Murla';"
                            "return drawn ? 'polled: ' + (bar.hidden ? '' : document.getElementById('notice-text').textContent) : '';";
    const std::string refused = "The daemon did not take that: the daemon did not answer within 10 s";
    run_in_app([&](const desktop::AppHandle& app) {
        const auto window_shows = [&](const std::string& text) {
            return eventually([&] { return run_script(app, "main", bar) == "polled: " + text; });
        };
        const auto close = [&] {
            gui::close_main_window(app);
            ASSERT_TRUE(eventually_on_main([&] { return desktop::window_labels(app).empty(); }));
        };
        hub::hub_post_notice(*hub, refused);
        gui::open_main_window(app);
        ASSERT_TRUE(page_loaded(app, "main"));
        EXPECT_TRUE(window_shows(refused)) << run_script(app, "main", bar);
        close();

        // Opened again later, as from "Recently deleted → Open in the window…": the page has
        // drawn its first snapshot without the notice, and a new one still shows.
        gui::open_window_at_tab(app, "deleted");
        ASSERT_TRUE(eventually([&] { return page_loaded(app, "main"); }));
        EXPECT_TRUE(window_shows("")) << run_script(app, "main", bar);
        hub::hub_post_notice(*hub, "cannot copy the path: the clipboard is busy");
        EXPECT_TRUE(window_shows("cannot copy the path: the clipboard is busy")) << run_script(app, "main", bar);
        close();

        // Posted while no window is open, after one was shown: the next window shows it.
        gui::open_main_window(app);
        ASSERT_TRUE(page_loaded(app, "main"));
        EXPECT_TRUE(window_shows("")) << run_script(app, "main", bar);
        close();
        hub::hub_post_notice(*hub, refused);
        gui::open_main_window(app);
        ASSERT_TRUE(page_loaded(app, "main"));
        EXPECT_TRUE(window_shows(refused)) << run_script(app, "main", bar);
        close();
    });
    desktop_world().handler = nullptr;
}

// The window as the page's commands reach it, in the test program's one application.
class WorldWindowShell : public gui::WindowShell {
public:
    Result<void> close_window(std::string_view label) override {
        desktop::run_on_main_thread([label = std::string(label)] { (void)desktop::close_window(desktop_world().app, label); });
        return {};
    }
    void open_window_at_tab(std::string tab) override { gui::open_window_at_tab(desktop_world().app, std::move(tab)); }
};

void use_world_window_shell() {
    static const bool set = gui::set_window_shell(std::make_shared<WorldWindowShell>());
    (void)set;
}

// The tab in view and the notice bar's text ("" while it is hidden), once the page has drawn a
// snapshot; "" before.
const std::string tab_and_bar =
    "const bar = document.getElementById('notice');"
    "const drawn = document.getElementById('overall-text').textContent !== 'Murla';"
    "const on = document.querySelector('#tabs button.on');"
    "return drawn ? (on ? on.dataset.tab : '?') + ': ' + (bar.hidden ? '' : document.getElementById('notice-text').textContent) : '';";

// Restore is clicked, and the window closed before the daemon answers. Its outcome reaches no
// page, so the tray shows it in the next window, once: a refusal brings that window up at the
// Recently deleted tab itself; a success waits for the next window the person opens.
TEST(MainWindow, AnOutcomeThatComesAfterItsWindowClosedShowsInTheNextOnce) {
    use_world_window_shell();
    auto hub = std::make_shared<hub::Hub>();
    HUB.fill(hub);
    namespace step = test::step;
    test::TestDaemon daemon(test::unique_root_id("late"),
                            {{step::ReadLine{}, step::WaitGate{"refuse"}, step::Send{test::error_line("the server refused: quota")}},
                             {step::ReadLine{}, step::WaitGate{"restore"},
                              step::Send{test::reply_line(R"({"reply":"undeleted","seqs":[1],"items":[{"id":"a","path":"docs/x.txt",)"
                                                          R"("was":"docs/x.txt","renamed":false,"objects":1}],"already":[]})")}}});
    hub->write([&](hub::HubState& state) {
        state.roots.push_back(hub::new_root_state({"/srv/late", daemon.root_id(), "", 0}));
    });
    desktop_world().handler = gui::invoke_handler;
    const std::string restore = "murlaInvoke('undelete', { rootId: '" + daemon.root_id() +
                                "', ids: ['a'] }).catch(() => {}); return 'sent';";
    run_in_app([&](const desktop::AppHandle& app) {
        const auto shows = [&](const std::string& wanted) {
            return eventually([&] { return run_script(app, "main", tab_and_bar) == wanted; });
        };
        const auto close = [&] {
            gui::close_main_window(app);
            ASSERT_TRUE(eventually_on_main([&] { return desktop::window_labels(app).empty(); }));
        };
        const auto restore_then_close = [&](std::size_t connection) {
            gui::open_window_at_tab(app, "deleted");
            ASSERT_TRUE(eventually([&] { return page_loaded(app, "main"); }));
            ASSERT_TRUE(shows("deleted: "));
            ASSERT_EQ(run_script(app, "main", restore), "sent");
            ASSERT_TRUE(eventually([&] { return !daemon.received(connection).empty(); }));
            close();
        };

        // Refused: the tray opens the window at Recently deleted, with the refusal in its bar.
        restore_then_close(0);
        daemon.open_gate("refuse");
        ASSERT_TRUE(eventually([&] { return page_loaded(app, "main"); }));
        EXPECT_TRUE(shows("deleted: the server refused: quota")) << run_script(app, "main", tab_and_bar);
        close();
        gui::open_main_window(app);
        ASSERT_TRUE(page_loaded(app, "main"));
        EXPECT_TRUE(shows("deleted: ")) << "shown once: " << run_script(app, "main", tab_and_bar);
        close();

        // Succeeded: no window comes up by itself; the next one says so, once.
        restore_then_close(1);
        daemon.open_gate("restore");
        ASSERT_TRUE(eventually([&] { return hub::snapshot_root_states(*hub).notice.text.find("is back") != std::string::npos; }));
        EXPECT_TRUE(on_main<std::vector<std::string>>([&] { return desktop::window_labels(app); }).empty());
        gui::open_main_window(app);
        ASSERT_TRUE(page_loaded(app, "main"));
        EXPECT_TRUE(shows("deleted: docs/x.txt is back. Each device gets it with its next sync."))
            << run_script(app, "main", tab_and_bar);
        close();
    });
    desktop_world().handler = nullptr;
}

// Hands the answer on to the page, and says that it came.
class SignallingResponder : public desktop::PageResponder {
public:
    SignallingResponder(std::shared_ptr<desktop::PageResponder> page, std::shared_ptr<std::atomic<bool>> answered)
        : page_(std::move(page)), answered_(std::move(answered)) {}
    void answer(std::string json) override {
        page_->answer(std::move(json));
        *answered_ = true;
    }
    void refuse(std::string text) override {
        page_->refuse(std::move(text));
        *answered_ = true;
    }
    void report_delivery(Delivered report) override { page_->report_delivery(std::move(report)); }

private:
    std::shared_ptr<desktop::PageResponder> page_;
    std::shared_ptr<std::atomic<bool>> answered_;
};

// A notice counts as shown once a page has drawn it: a window closed before its first snapshot
// reached the page leaves the notice for the next window.
TEST(MainWindow, ANoticeWhoseWindowClosedBeforeItsSnapshotCameShowsInTheNext) {
    auto hub = std::make_shared<hub::Hub>();
    HUB.fill(hub);
    // The first window's first snapshot is held until that window has closed.
    struct Held {
        std::mutex mutex;
        bool holding = true;
        std::optional<std::pair<std::string, std::shared_ptr<desktop::PageResponder>>> call;
    };
    auto held = std::make_shared<Held>();
    desktop_world().handler = [held](std::string name, std::string args, std::shared_ptr<desktop::PageResponder> r) {
        {
            std::lock_guard lock(held->mutex);
            if (held->holding && name == "snapshot") {
                held->holding = false;
                held->call.emplace(std::move(args), std::move(r));
                return;
            }
        }
        gui::invoke_handler(std::move(name), std::move(args), std::move(r));
    };
    const std::string refused = "The daemon did not take that: the daemon did not answer within 10 s";
    run_in_app([&](const desktop::AppHandle& app) {
        hub::hub_post_notice(*hub, refused);
        gui::open_main_window(app);
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(held->mutex);
            return held->call.has_value();
        }));
        gui::close_main_window(app);
        ASSERT_TRUE(eventually_on_main([&] { return desktop::window_labels(app).empty(); }));
        // Its answer comes now, to a page that is gone; the bridge has had it once the main loop
        // has turned after the answer.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        {
            std::lock_guard lock(held->mutex);
            gui::invoke_handler("snapshot", std::move(held->call->first),
                                std::make_shared<SignallingResponder>(std::move(held->call->second), answered));
        }
        ASSERT_TRUE(eventually([&] { return answered->load(); }));
        ASSERT_TRUE(on_main<bool>([] { return true; }));
        gui::open_main_window(app);
        ASSERT_TRUE(page_loaded(app, "main"));
        EXPECT_TRUE(eventually([&] { return run_script(app, "main", tab_and_bar) == "status: " + refused; }))
            << run_script(app, "main", tab_and_bar);
        gui::close_main_window(app);
        ASSERT_TRUE(eventually_on_main([&] { return desktop::window_labels(app).empty(); }));
    });
    desktop_world().handler = nullptr;
}

TEST(MainWindow, CannotBeMadeSmallerThanItsMinimum) {
    run_in_app([&](const desktop::AppHandle& app) {
        gui::open_main_window(app);
        std::optional<x11::WindowInfo> shown;
        ASSERT_TRUE(eventually([&] { return (shown = the_window_titled("Murla Tray")).has_value(); }));
        const x11::WindowInfo window = *shown;

        x11::resize_window(window.id, 900, 640);
        EXPECT_TRUE(eventually([&] {
            const auto now = x11::window_info(window.id);
            return now && now->width == 900 && now->height == 640;
        })) << "it resizes";

        x11::resize_window(window.id, 200, 100);
        EXPECT_TRUE(eventually([&] {
            const auto now = x11::window_info(window.id);
            return now && now->width == 480 && now->height == 320;
        })) << "no window manager here: the window itself keeps its minimum";

        gui::close_main_window(app);
        ASSERT_TRUE(eventually_on_main([&] { return desktop::window_labels(app).empty(); }));
    });
}

TEST(MainWindow, ASecondBuildUnderTheSameLabelIsRefused) {
    run_in_app([&](const desktop::AppHandle& app) {
        const auto spec = gui::main_window_spec();
        EXPECT_TRUE(on_main<bool>([&] { return desktop::build_webview_window(app, spec).ok(); }));
        const auto again = on_main<Result<void>>([&] { return desktop::build_webview_window(app, spec); });
        ASSERT_FALSE(again.ok());
        EXPECT_EQ(again.error(), "a window with the label `main` already exists");
        gui::close_main_window(app);
        ASSERT_TRUE(eventually_on_main([&] { return desktop::window_labels(app).empty(); }));
    });
}

// --- The page's scheme ---------------------------------------------------------------------------

struct Served {
    std::string bytes;
    std::optional<std::string> policy;
    std::string content_type;
    bool failed = false;
};

// Loads one address of the application in a window of its own and reads what came back.
Served load(const desktop::AppHandle& app, const std::string& label, const std::string& page) {
    auto failed = std::make_shared<std::atomic<bool>>(false);
    on_main<bool>([&] {
        desktop::WebWindowSpec spec{.label = label, .page = page, .title = label, .width = 400, .height = 300};
        if (!desktop::build_webview_window(app, spec)) return false;
        g_signal_connect_data(desktop::web_view_of(app, label), "load-failed",
                              G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
                                  static_cast<std::shared_ptr<std::atomic<bool>>*>(data)->get()->store(true);
                                  return FALSE;
                              }),
                              new std::shared_ptr<std::atomic<bool>>(failed),
                              [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<std::atomic<bool>>*>(data); },
                              GConnectFlags{});
        return true;
    });
    EXPECT_TRUE(page_loaded(app, label));
    Served served;
    served.failed = failed->load();
    if (!served.failed) {
        struct Data {
            std::mutex mutex;
            std::condition_variable changed;
            std::optional<std::string> bytes;
        };
        auto data = std::make_shared<Data>();
        on_main<bool>([&] {
            WebKitWebResource* resource = webkit_web_view_get_main_resource(desktop::web_view_of(app, label));
            WebKitURIResponse* response = webkit_web_resource_get_response(resource);
            if (const char* type = webkit_uri_response_get_mime_type(response)) served.content_type = type;
            webkit_web_resource_get_data(
                resource, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer user) {
                    std::unique_ptr<std::shared_ptr<Data>> mine(static_cast<std::shared_ptr<Data>*>(user));
                    gsize length = 0;
                    guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result, &length, nullptr);
                    std::lock_guard lock((*mine)->mutex);
                    (*mine)->bytes = bytes ? std::string(reinterpret_cast<char*>(bytes), length) : std::string();
                    g_free(bytes);
                    (*mine)->changed.notify_all();
                },
                new std::shared_ptr<Data>(data));
            return true;
        });
        std::unique_lock lock(data->mutex);
        EXPECT_TRUE(data->changed.wait_for(lock, 20s, [&] { return data->bytes.has_value(); }));
        served.bytes = data->bytes.value_or("");
        lock.unlock();
        // The policy the page got, as the engine enforces it: the one a refusal names.
        const std::string policy = run_script(app, label, R"(
            return await new Promise((resolve) => {
              document.addEventListener('securitypolicyviolation', (e) => resolve(e.originalPolicy), { once: true });
              const style = document.createElement('style');
              style.textContent = 'body { color: red; }';
              (document.head || document.documentElement).append(style);
              setTimeout(() => resolve('none'), 2000);
            });)");
        if (policy != "none") served.policy = policy;
    }
    (void)on_main<bool>([&] { return desktop::close_window(app, label).ok(); });
    return served;
}

TEST(PageScheme, ServesThePageFolderWithThePolicyOnTheDocumentOnly) {
    const std::string hash = gui::make_page_assets().hash_sources_for("/index.html").at(0).text;
    run_in_app([&](const desktop::AppHandle& app) {
        const Served index = load(app, "probe-index", "index.html");
        EXPECT_FALSE(index.failed);
        EXPECT_EQ(index.bytes, ui_file("index.html"));
        EXPECT_EQ(index.content_type, "text/html");
        ASSERT_TRUE(index.policy.has_value());
        EXPECT_EQ(*index.policy, "default-src 'self'; script-src 'self' " + hash +
                                     "; style-src 'self'; img-src 'self'; connect-src 'none'");
        EXPECT_EQ(hash.size(), 53u);

        for (const char* name : {"app.js", "style.css"}) {
            const Served asset = load(app, std::string("probe-") + name, name);
            EXPECT_FALSE(asset.failed) << name;
            EXPECT_EQ(asset.bytes, ui_file(name)) << name;
            EXPECT_EQ(asset.policy, std::nullopt) << name;
        }
        EXPECT_EQ(load(app, "probe-empty", "").bytes, ui_file("index.html")) << "the root is the document";
    });
}

TEST(PageScheme, OtherPathsAreNotFound) {
    run_in_app([&](const desktop::AppHandle& app) {
        for (const char* page : {"INDEX.html", "index.htm", "ui/app.js", "App.js"}) {
            EXPECT_TRUE(load(app, "probe", page).failed) << page;
        }
    });
}

// --- The bridge ----------------------------------------------------------------------------------

// A scripted stand-in for the page-command dispatcher.
struct ScriptedCommands {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> calls;  // name, args
    std::shared_ptr<desktop::PageResponder> held;          // the answer of "slow", given later
};

desktop::PageCallHandler scripted(std::shared_ptr<ScriptedCommands> commands) {
    return [commands](std::string name, std::string args, std::shared_ptr<desktop::PageResponder> responder) {
        std::lock_guard lock(commands->mutex);
        commands->calls.emplace_back(name, args);
        if (name == "snapshot") {
            // Answered from another thread, as the dispatcher does.
            std::thread([responder] { responder->answer(R"({"roots":[],"tab":{"seq":1,"name":"status"}})"); }).detach();
        } else if (name == "slow") {
            commands->held = responder;
        } else {
            responder->refuse("Command " + name + " not found");
        }
    };
}

const std::string call_script = R"(
    const call = async (name, args) => {
      try { return JSON.stringify({ ok: await murlaInvoke(name, args) }); }
      catch (error) { return JSON.stringify({ error: error, type: typeof error }); }
    };
)";

TEST(Bridge, CallsFromThePageComeBackThroughTheHandler) {
    auto commands = std::make_shared<ScriptedCommands>();
    desktop_world().handler = scripted(commands);
    run_in_app([&](const desktop::AppHandle& app) {
        gui::open_main_window(app);
        ASSERT_TRUE(page_loaded(app, "main"));
        EXPECT_EQ(run_script(app, "main", call_script + "return await call('snapshot', {});"),
                  R"({"ok":{"roots":[],"tab":{"seq":1,"name":"status"}}})");
        EXPECT_EQ(run_script(app, "main", call_script + "return await call('nope', {rootId: 'r1', n: [1, 2]});"),
                  R"({"error":"Command nope not found","type":"string"})");
        {
            std::lock_guard lock(commands->mutex);
            ASSERT_GE(commands->calls.size(), 2u);
            EXPECT_EQ(commands->calls.back(), (std::pair<std::string, std::string>{"nope", R"({"rootId":"r1","n":[1,2]})"}));
        }
        // The one global function cannot be replaced or changed.
        EXPECT_EQ(run_script(app, "main",
                             "try { window.murlaInvoke = null; } catch (e) {}"
                             "try { murlaInvoke.extra = 1; } catch (e) {}"
                             "return String(typeof murlaInvoke === 'function' && Object.isFrozen(murlaInvoke) && "
                             "murlaInvoke.extra === undefined);"),
                  "true");
        gui::close_main_window(app);
        ASSERT_TRUE(eventually_on_main([&] { return desktop::window_labels(app).empty(); }));
    });
    desktop_world().handler = nullptr;
}

TEST(Bridge, TheRealDispatcherAnswersThePage) {
    HUB.fill(std::make_shared<hub::Hub>());
    desktop_world().handler = gui::invoke_handler;
    run_in_app([&](const desktop::AppHandle& app) {
        gui::open_main_window(app);
        ASSERT_TRUE(page_loaded(app, "main"));
        const std::string answer = run_script(app, "main", call_script + "return await call('snapshot', {});");
        EXPECT_EQ(answer.rfind(R"({"ok":{"now":)", 0), 0u) << answer;
        EXPECT_NE(answer.find(R"("roots":[])"), std::string::npos) << answer;
        EXPECT_EQ(run_script(app, "main", call_script + "return await call('Snapshot', {});"),
                  R"({"error":"Command Snapshot not found","type":"string"})");
        // Every byte of the name counts: the name does not end at a NUL.
        EXPECT_EQ(run_script(app, "main", call_script + "return await call('snapshot\\u0000x', {});"),
                  R"({"error":"Command snapshot\u0000x not found","type":"string"})");
        EXPECT_EQ(run_script(app, "main", call_script + "return await call('set_clock', {clock: 25});"),
                  R"({"error":"invalid args `clock` for command `set_clock`: invalid type: integer `25`, expected string or map","type":"string"})");
        gui::close_main_window(app);
        ASSERT_TRUE(eventually_on_main([&] { return desktop::window_labels(app).empty(); }));
    });
    desktop_world().handler = nullptr;
}

TEST(Bridge, CallsFromAnotherWebViewAreRefused) {
    auto commands = std::make_shared<ScriptedCommands>();
    desktop_world().handler = scripted(commands);
    run_in_app([&](const desktop::AppHandle& app) {
        on_main<bool>([&] {
            return desktop::build_webview_window(app, {.label = "other", .page = "index.html", .title = "other",
                                                        .width = 400, .height = 300})
                .ok();
        });
        ASSERT_TRUE(page_loaded(app, "other"));
        EXPECT_EQ(run_script(app, "other", call_script + "return await call('snapshot', {});"),
                  R"({"error":"this page may not call the tray","type":"string"})");
        {
            std::lock_guard lock(commands->mutex);
            EXPECT_EQ(commands->calls.size(), 0u) << "the handler never hears of it";
        }
        (void)on_main<bool>([&] { return desktop::close_window(app, "other").ok(); });
        ASSERT_TRUE(eventually_on_main([&] { return desktop::window_labels(app).empty(); }));
    });
    desktop_world().handler = nullptr;
}

TEST(Bridge, AnAnswerAfterTheWindowClosedIsDropped) {
    auto commands = std::make_shared<ScriptedCommands>();
    desktop_world().handler = scripted(commands);
    run_in_app([&](const desktop::AppHandle& app) {
        gui::open_main_window(app);
        ASSERT_TRUE(page_loaded(app, "main"));
        EXPECT_EQ(run_script(app, "main", "murlaInvoke('slow', {}); return 'sent';"), "sent");
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(commands->mutex);
            return commands->held != nullptr;
        }));
        gui::close_main_window(app);
        ASSERT_TRUE(eventually_on_main([&] { return desktop::window_labels(app).empty(); }));
        std::shared_ptr<desktop::PageResponder> late;
        {
            std::lock_guard lock(commands->mutex);
            late = std::move(commands->held);
        }
        late->answer("null");
        late->answer("null");  // a second answer is ignored
        late.reset();
        // The loop is still sound: a new window works and answers.
        gui::open_main_window(app);
        ASSERT_TRUE(page_loaded(app, "main"));
        EXPECT_EQ(run_script(app, "main", call_script + "return await call('x', {});"),
                  R"({"error":"Command x not found","type":"string"})");
        gui::close_main_window(app);
        ASSERT_TRUE(eventually_on_main([&] { return desktop::window_labels(app).empty(); }));
    });
    desktop_world().handler = nullptr;
}

// --- The policy at work --------------------------------------------------------------------------

// Records every refusal of the page's policy (each one a "Refused to ..." line on the console)
// in `window.refusals`, from the start of the next load, and loads the page again.
void record_refusals(const desktop::AppHandle& app, const std::string& label) {
    on_main<bool>([&] {
        WebKitWebView* view = desktop::web_view_of(app, label);
        WebKitUserScript* recorder = webkit_user_script_new(
            "window.refusals = [];"
            "document.addEventListener('securitypolicyviolation', (e) => "
            "  window.refusals.push(e.effectiveDirective + ' ' + (e.blockedURI || 'inline')));",
            WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), recorder);
        webkit_user_script_unref(recorder);
        webkit_web_view_reload(view);
        return true;
    });
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(page_loaded(app, label));
}

TEST(PagePolicy, ThePageLoadsWithoutARefusalAndAnInlineScriptIsRefused) {
    {
        DesktopWorld& world = desktop_world();
        std::lock_guard lock(world.mutex);
        world.extra_pages["/inline.html"] =
            "<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"style.css\"></head>"
            "<body><script>document.title = 'ran';</script><div style=\"color: red\">x</div>"
            "<img src=\"https://example.org/x.png\"></body></html>";
    }
    desktop_world().handler = [](const std::string& name, const std::string&, std::shared_ptr<desktop::PageResponder> r) {
        // The page script polls `snapshot`: a state with no roots.
        r->answer(name.size() != 8 || name.compare("snapshot") != 0 ? "null" :
            R"({"now":1797256920,"light":"not_running","light_word":"not running","registry":null,)"
            R"("registry_error":null,"tab":[0,""],"notice":[0,""],"clock":"24h","settings_error":null,)"
            R"("settings_path":null,"login":false,"file_manager":"Explorer","update":{"policy":"auto",)"
            R"("tray_version":"0.1.29","checked_when":null,"latest":null,"available":null,"waits":null,)"
            R"("installed":null,"installed_when":null,"error":null,"error_when":null,"rejected":[],)"
            R"("problem":null,"can_ask":false,"asking":null,"unanswered":null,"up_to_date":false,)"
            R"("restarting":false,"asking_daemons":false},"roots":[]})");
    };
    run_in_app([&](const desktop::AppHandle& app) {
        gui::open_main_window(app);
        ASSERT_TRUE(page_loaded(app, "main"));
        record_refusals(app, "main");
        // The page script ran (its hash matches), reached the tray and drew its answer.
        EXPECT_TRUE(eventually([&] {
            return run_script(app, "main", "return document.getElementById('overall-text').textContent;") ==
                   "Murla: no roots";
        }));
        EXPECT_EQ(run_script(app, "main", "return JSON.stringify(window.refusals);"), "[]");
        // The style sheet applies: the hidden bars are not displayed although they are rows.
        EXPECT_EQ(run_script(app, "main", "return getComputedStyle(document.getElementById('notice')).display;"), "none");
        EXPECT_EQ(run_script(app, "main", "return getComputedStyle(document.getElementById('deleted-bar')).display;"), "none");
        EXPECT_EQ(run_script(app, "main", "return getComputedStyle(document.getElementById('overall-dot')).backgroundColor;"),
                  "rgb(92, 92, 92)");
        EXPECT_EQ(run_script(app, "main",
                             "document.getElementById('notice').hidden = false;"
                             "return getComputedStyle(document.getElementById('notice')).display;"),
                  "flex");
        x11::save_screenshot("murla-page.png");
        gui::close_main_window(app);
        ASSERT_TRUE(eventually_on_main([&] { return desktop::window_labels(app).empty(); }));

        // The same policy refuses what the page must never hold: an inline script, a style
        // attribute, an image from elsewhere.
        on_main<bool>([&] {
            return desktop::build_webview_window(app, {.label = "main", .page = "inline.html", .title = "inline",
                                                        .width = 400, .height = 300})
                .ok();
        });
        ASSERT_TRUE(page_loaded(app, "main"));
        record_refusals(app, "main");
        EXPECT_EQ(run_script(app, "main", "return document.title;"), "") << "the inline script did not run";
        EXPECT_TRUE(eventually([&] {
            return run_script(app, "main", "return JSON.stringify([...new Set(window.refusals)].sort());") ==
                   R"(["img-src https://example.org/x.png","script-src-elem inline","style-src-attr inline"])";
        })) << run_script(app, "main", "return JSON.stringify(window.refusals);");
        (void)on_main<bool>([&] { return desktop::close_window(app, "main").ok(); });
        ASSERT_TRUE(eventually_on_main([&] { return desktop::window_labels(app).empty(); }));
    });
    desktop_world().handler = nullptr;
}

TEST(PagePolicy, ThePageGoesNowhereButItsOwnPagesAndOpensNoWindow) {
    desktop_world().handler = [](std::string, std::string, std::shared_ptr<desktop::PageResponder> r) {
        r->answer("{}");
    };
    run_in_app([&](const desktop::AppHandle& app) {
        gui::open_main_window(app);
        ASSERT_TRUE(page_loaded(app, "main"));
        const auto uri = [&] {
            return on_main<std::string>([&] { return std::string(webkit_web_view_get_uri(desktop::web_view_of(app, "main"))); });
        };
        EXPECT_EQ(uri(), "murla://app/index.html");

        EXPECT_EQ(run_script(app, "main", "location.href = 'https://example.org/'; return 'asked';"), "asked");
        EXPECT_EQ(run_script(app, "main", "location.href = 'file:///etc/passwd'; return 'asked';"), "asked");
        EXPECT_EQ(run_script(app, "main", "return String(window.open('murla://app/index.html'));"), "null");
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(uri(), "murla://app/index.html");
        EXPECT_EQ(on_main<std::vector<std::string>>([&] { return desktop::window_labels(app); }),
                  std::vector<std::string>{"main"});

        // Its own pages it may reach.
        EXPECT_EQ(run_script(app, "main", "location.href = 'murla://app/style.css'; return 'asked';"), "asked");
        EXPECT_TRUE(eventually([&] { return uri() == "murla://app/style.css"; }));
        gui::close_main_window(app);
        ASSERT_TRUE(eventually_on_main([&] { return desktop::window_labels(app).empty(); }));
    });
    desktop_world().handler = nullptr;
}

}  // namespace
}  // namespace murla::testing
