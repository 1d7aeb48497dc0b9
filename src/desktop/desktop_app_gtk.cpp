/*
 * Runs the desktop application on GTK: one process-wide DesktopApp is built on the main thread,
 * and run_app then turns gtk_main until ask_run_event lets an exit through. The set-up hook is
 * posted as the loop's first main-thread job, and its failure ends the loop and becomes run_app's
 * result. Each window is a WindowRecord holding a toplevel GtkWindow with one web view of the same
 * label; the web engine is made when the first window is built. A window's destroy signal removes
 * its record, and when the last record goes, an exit without a code is asked for.
 */
#include "desktop/desktop_app.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <mutex>

#include "desktop/desktop_app_gtk.h"
#include "desktop/gdk_images.h"
#include "desktop/main_loop.h"
#include "desktop/web_engine.h"

namespace murla::desktop {

// One window and its single web view. The minimum size is kept here so keep_minimum_size can read
// it through the record pointer it was connected with.
struct WindowRecord {
    std::string label;
    GtkWindow* window = nullptr;
    GtkWidget* view = nullptr;
    int min_width = 0;
    int min_height = 0;
};

class DesktopApp {
public:
    AppSetup setup;
    // Made with the first window: a tray that is never opened loads no web engine.
    std::unique_ptr<WebEngine> engine;
    // Main thread only. Records are removed when their window is destroyed.
    std::vector<std::unique_ptr<WindowRecord>> windows;
    // Set by run_app; when empty, every exit request is let through.
    RunEventHandler on_run_event;
    // Set when the set-up hook fails, and read once gtk_main has returned.
    std::optional<Error> setup_error;
    // The code of the last exit let through; an exit without a code stores 0.
    int exit_code = 0;
    // True only while gtk_main turns, so gtk_main_quit is called only inside the loop.
    bool looping = false;

    // Gives the first record with the label; labels are unique because build_webview_window
    // refuses a taken one.
    WindowRecord* find(std::string_view label) {
        for (auto& record : windows) {
            if (record->label == label) return record.get();
        }
        return nullptr;
    }
};

namespace {

// The process's one application, kept for its life once built: a second build is refused. GTK's
// callbacks reach the application through their own data pointers, not through here.
std::mutex app_mutex;
// A heap handle that is never deleted, so the application outlives every raw pointer GTK's
// callbacks hold to it.
AppHandle* the_app = nullptr;

// Without a window manager nothing honours the size hints: a window made smaller than its
// minimum grows back.
gboolean keep_minimum_size(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
    // The record stays at this address while its window lives: it sits behind a unique_ptr and is
    // only erased on destroy.
    auto* record = static_cast<WindowRecord*>(data);
    if (event->width < record->min_width || event->height < record->min_height) {
        gtk_window_resize(GTK_WINDOW(widget), std::max(event->width, record->min_width),
                          std::max(event->height, record->min_height));
    }
    // FALSE lets GTK's own handling of the configure event go on.
    return FALSE;
}

void ask_run_event(DesktopApp& app, std::optional<int> code) {
    // A refusal leaves the code and the loop as they were.
    if (app.on_run_event && !app.on_run_event(code)) return;
    app.exit_code = code.value_or(0);
    // Outside the loop an exit only records its code.
    if (app.looping) {
        app.looping = false;
        gtk_main_quit();
    }
}

void on_window_destroyed(GtkWidget* widget, gpointer data) {
    auto* app = static_cast<DesktopApp*>(data);
    // Erasing the record frees it; the configure handler cannot fire for a destroyed window.
    std::erase_if(app->windows, [&](const auto& record) { return GTK_WIDGET(record->window) == widget; });
    // The last window closed: the shell asks to end, without a code.
    if (app->windows.empty()) ask_run_event(*app, std::nullopt);
}

}  // namespace

// --- The application -----------------------------------------------------------------------------

Result<AppHandle> build_desktop_app(AppSetup setup) {
    {
        std::lock_guard lock(app_mutex);
        // Checked first, so a second build fails before touching the desktop.
        if (the_app != nullptr) return fail("the application was built already");
    }
    // start_desktop's own failure (e.g. no display) is passed on as it is.
    if (Result<void> started = start_desktop(); !started) return std::move(started).take_error();
    // The calling thread must be the one start_desktop made main, since GTK and the main-thread
    // queue are tied to it.
    if (!on_main_thread()) return fail("the application is built on the desktop's main thread");

    auto app = std::make_shared<DesktopApp>();
    app->setup = std::move(setup);

    if (!app->setup.default_icons.empty()) {
        GList* icons = nullptr;
        for (const RgbaImage& image : app->setup.default_icons) {
            // Images that do not convert are skipped rather than failing the build.
            if (GdkPixbuf* pixbuf = pixbuf_from_rgba(image)) icons = g_list_append(icons, pixbuf);
        }
        gtk_window_set_default_icon_list(icons);
        // The list and the references made here are released once the list has been handed to GTK.
        g_list_free_full(icons, g_object_unref);
    }

    std::lock_guard lock(app_mutex);
    the_app = new AppHandle(app);  // kept for the process's life
    return app;
}

Result<int> run_app(const AppHandle& app, SetupHook setup, RunEventHandler on_run_event) {
    if (!on_main_thread()) return fail("the event loop runs on the desktop's main thread");
    app->on_run_event = std::move(on_run_event);
    // Cleared so an earlier run's failure does not come back from this one.
    app->setup_error.reset();
    // Posted as a job, the hook runs once gtk_main is turning, so its gtk_main_quit has a loop to
    // end.
    run_on_main_thread([app, setup = std::move(setup)] {
        if (!setup) return;
        if (Result<void> done = setup(app); !done) {
            app->setup_error = std::move(done).take_error();
            // Cleared so a later exit request does not call gtk_main_quit again.
            app->looping = false;
            gtk_main_quit();
        }
    });
    app->looping = true;
    gtk_main();
    app->looping = false;
    // A set-up failure wins over any exit code.
    if (app->setup_error) return *app->setup_error;
    return app->exit_code;
}

void request_exit(const AppHandle& app, std::optional<int> exit_code) {
    // Posted to the main thread, so the handler and the loop state are touched only there,
    // whatever thread asks.
    run_on_main_thread([app, exit_code] { ask_run_event(*app, exit_code); });
}

// --- Windows -------------------------------------------------------------------------------------

GtkWindow* gtk_window_of(const AppHandle& app, std::string_view label) {
    WindowRecord* record = app->find(label);
    return record != nullptr ? record->window : nullptr;
}

GtkWidget* web_view_widget_of(const AppHandle& app, std::string_view label) {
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

std::vector<std::string> window_webview_labels(const AppHandle& app, std::string_view window_label) {
    WindowRecord* record = app->find(window_label);
    if (record == nullptr || record->view == nullptr) return {};
    return {record->label};
}

std::vector<std::string> window_labels(const AppHandle& app) {
    std::vector<std::string> labels;
    // Records are only appended and erase_if keeps their order, so the list is oldest first.
    for (const auto& record : app->windows) labels.push_back(record->label);
    return labels;
}

namespace {

Result<void> ensure_web_engine(DesktopApp& app) {
    // The engine is made once; after a failure it stays null and the next window build tries
    // again.
    if (app.engine) return {};
    WebEngineSetup setup;
    setup.app = app.setup;
    // The engine gets the main-thread queue through these functions rather than calling it
    // directly.
    setup.run_on_main_thread = [](std::function<void()> job) { return run_on_main_thread(std::move(job)); };
    setup.on_main_thread = [] { return on_main_thread(); };
    auto engine = make_web_engine(std::move(setup));
    if (!engine) return std::move(engine).take_error();
    app.engine = std::move(*engine);
    return {};
}

}  // namespace

Result<void> build_webview_window(const AppHandle& app, const WebWindowSpec& spec) {
    if (!on_main_thread()) return fail("windows are built on the main thread only");
    if (app->find(spec.label) != nullptr) return fail("a window with the label `" + spec.label + "` already exists");
    if (Result<void> ready = ensure_web_engine(*app); !ready) return ready;

    auto record = std::make_unique<WindowRecord>();
    record->label = spec.label;
    record->min_width = spec.min_width;
    record->min_height = spec.min_height;

    const std::string page = app->setup.scheme + "://" + app->setup.host + "/" + spec.page;
    GtkWidget* view = app->engine->make_view(spec.label, page, spec.min_width, spec.min_height);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), spec.width, spec.height);
    GdkGeometry geometry{};
    geometry.min_width = spec.min_width;
    geometry.min_height = spec.min_height;
    // Only the minimum size is hinted; without a window manager, keep_minimum_size enforces it.
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    gtk_container_add(GTK_CONTAINER(window), view);

    record->window = GTK_WINDOW(window);
    record->view = view;
    // The record pointer is taken before the move into the vector; the move leaves the record
    // where it is.
    g_signal_connect(window, "configure-event", G_CALLBACK(keep_minimum_size), record.get());
    // A raw pointer is enough: the_app keeps the application alive for the process.
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), app.get());
    app->windows.push_back(std::move(record));
    gtk_widget_show_all(window);
    return {};
}

namespace {

// The shared check of the four window changes below: main thread, and a window by that label.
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
    // When the window goes, its destroy signal removes the record and may end the loop through
    // on_window_destroyed.
    gtk_window_close(*window);
    return {};
}

}  // namespace murla::desktop
