#pragma once
// The desktop for in-process tests: one test desktop with trayer and one desktop application for the
// whole test program (GTK connects to one display once), serving the real page assets plus the
// test's own pages, with a page-call handler the tests script. Each test runs its body on a
// thread of its own while the test's thread runs the application's event loop.

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/app_context.h"
#include "gui/page_assets.h"
#include "desktop/desktop_app.h"
#include "desktop/web_engine_webkit.h"
#include "desktop/main_loop.h"
#include "support/test_desktop.h"
#include "support/wait_limit.h"
#include "support/x11_probe.h"

namespace murla::testing {

using namespace std::chrono_literals;

struct DesktopWorld {
    TestDesktop* desktop = nullptr;
    gui::AppContext* context = nullptr;
    desktop::AppHandle app;
    std::mutex mutex;
    desktop::PageCallHandler handler;                   // what the page's calls reach
    std::map<std::string, std::string> extra_pages;      // "/inline.html" -> bytes
    std::vector<std::optional<int>> run_events;          // every exit request asked about
};

// Built on first use, on the test's thread, and kept for the program's life (the servers end with it).
inline DesktopWorld& desktop_world() {
    static DesktopWorld* world = [] {
        auto* made = new DesktopWorld();
        // Its servers end with the process, as the application does; its end at exit removes its home.
        static TestDesktop desktop({.notification_area = true});
        desktop.end_with_the_process();
        made->desktop = &desktop;
        made->context = new gui::AppContext(gui::build_app_context(gui::make_page_assets()));
        desktop::AppSetup setup = gui::desktop_setup(*made->context, [made](std::string name, std::string args,
                                                                             std::shared_ptr<desktop::PageResponder> r) {
            desktop::PageCallHandler handler;
            {
                std::lock_guard lock(made->mutex);
                handler = made->handler;
            }
            if (handler) {
                handler(std::move(name), std::move(args), std::move(r));
            } else {
                r->refuse("no handler");
            }
        });
        auto real = setup.pages;
        setup.pages.get_asset = [made, real](std::string_view path) -> std::optional<std::string> {
            {
                std::lock_guard lock(made->mutex);
                if (auto found = made->extra_pages.find(std::string(path)); found != made->extra_pages.end()) {
                    return found->second;
                }
            }
            return real.get_asset(path);
        };
        auto app = desktop::build_desktop_app(std::move(setup));
        if (!app) throw std::runtime_error("cannot build the application: " + app.error());
        made->app = *app;
        return made;
    }();
    return *world;
}

// Runs `body` on a thread of its own while this thread runs the event loop; the loop ends when
// the body does. Exit requests without a code are refused, as the tray refuses them.
inline void run_in_app(const std::function<void(const desktop::AppHandle&)>& body) {
    DesktopWorld& world = desktop_world();
    const auto ran = desktop::run_app(
        world.app,
        [&body](const desktop::AppHandle& app) -> Result<void> {
            std::thread([&body, app] {
                body(app);
                desktop::request_exit(app, 0);
            }).detach();
            return {};
        },
        [&world](std::optional<int> code) {
            std::lock_guard lock(world.mutex);
            world.run_events.push_back(code);
            return code.has_value();
        });
    ASSERT_TRUE(ran.ok()) << ran.error();
    EXPECT_EQ(*ran, 0);
}

template <class T>
T on_main(std::function<T()> job) {
    auto outcome = desktop::run_on_main_thread_and_wait<T>([job = std::move(job)]() -> Result<T> { return job(); });
    if (!outcome) throw std::runtime_error(outcome.error());
    return std::move(*outcome);
}

// Waits until `done` holds (asked every 20 ms), at most `limit`.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = ready_limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Waits for a main-thread predicate.
inline bool eventually_on_main(const std::function<bool()>& done, std::chrono::milliseconds limit = ready_limit) {
    return eventually([&] { return on_main<bool>(done); }, limit);
}

// Whether the web view of `label` has finished loading its page.
inline bool page_loaded(const desktop::AppHandle& app, const std::string& label) {
    return eventually_on_main([&] {
        WebKitWebView* view = desktop::web_view_of(app, label);
        return view != nullptr && !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view) != nullptr;
    });
}

// Runs an async JavaScript function body in the page of `label` and gives its result as a string
// (the body returns a string), or the script's error as "error: ...".
inline std::string run_script(const std::function<WebKitWebView*()>& find_view, const std::string& body);

inline std::string run_script(const desktop::AppHandle& app, const std::string& label, const std::string& body) {
    return run_script([app, label] { return desktop::web_view_of(app, label); }, body);
}

// The same in the web view that `find_view` finds on the main thread.
inline std::string run_script(const std::function<WebKitWebView*()>& find_view, const std::string& body) {
    struct Outcome {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<std::string> text;
    };
    auto outcome = std::make_shared<Outcome>();
    desktop::run_on_main_thread([find_view, body, outcome] {
        WebKitWebView* view = find_view();
        if (view == nullptr) {
            std::lock_guard lock(outcome->mutex);
            outcome->text = "error: no view";
            outcome->changed.notify_all();
            return;
        }
        auto* held = new std::shared_ptr<Outcome>(outcome);
        webkit_web_view_call_async_javascript_function(
            view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::shared_ptr<Outcome>> mine(static_cast<std::shared_ptr<Outcome>*>(data));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
                std::string text;
                if (value == nullptr) {
                    text = std::string("error: ") + (error != nullptr ? error->message : "?");
                    if (error != nullptr) g_error_free(error);
                } else {
                    gchar* s = jsc_value_to_string(value);
                    text = s;
                    g_free(s);
                    g_object_unref(value);
                }
                std::lock_guard lock((*mine)->mutex);
                (*mine)->text = text;
                (*mine)->changed.notify_all();
            },
            held);
    });
    std::unique_lock lock(outcome->mutex);
    if (!outcome->changed.wait_for(lock, ready_limit, [&] { return outcome->text.has_value(); })) {
        return "error: no answer";
    }
    return *outcome->text;
}

}  // namespace murla::testing
