/*
 * Turns tray menu item ids into actions. on_menu_event splits an id into head and tail and opens
 * the window at a tab directly. Anything that talks to a daemon, the file system or a browser runs
 * on a worker, whose body reports a failure as a notice followed by opening the window at a tab.
 * post_menu_command feeds ids through the MenuApp stored once by keep_menu_actions, running the
 * event on the main thread. Empty MenuActions hooks fall back to the hub, detached threads and the
 * daemon's own calls.
 */
#include "tray/menu_clicks.h"

#include <fmt/format.h>

#include <cstdlib>
#include <mutex>

#include "daemon/request_limit.h"
#include "hub/hub_cell.h"
#include "hub/root_requests.h"
#include "hub/threads.h"
#include "tray/kept_menus.h"

namespace murla::tray {
namespace {

// The process-wide hub, which start-up makes before any icon or window exists.
std::shared_ptr<hub::Hub> require_hub() {
    // Start-up order is a precondition: without the hub no notice can be posted, so the process
    // aborts.
    std::shared_ptr<hub::Hub> hub = HUB.get();
    if (!hub) {
        fmt::print(stderr, "the hub starts before the window\n");
        std::abort();
    }
    return hub;
}

// A failed action: the notice first, so that the window finds it when it opens at the tab.
void report_failure(const MenuActions& actions, std::string text, std::string tab) {
    // A given post_notice replaces the hub's, so the hub is required only when none is given.
    if (actions.post_notice) {
        actions.post_notice(std::move(text));
    } else {
        hub::hub_post_notice(*require_hub(), std::move(text));
    }
    actions.open_window_at_tab(std::move(tab));
}

void start_worker(const MenuActions& actions, std::function<void()> body) {
    // A given start_thread decides where the body runs; otherwise it runs on a detached thread
    // named for menu actions.
    if (actions.start_thread) {
        actions.start_thread(std::move(body));
    } else {
        hub::start_detached("a menu action", "murla-menu-act", std::move(body));
    }
}

// Where `post_menu_command` finds the actions; filled once, never emptied.
struct KeptActions {
    std::once_flag once;
    // Stored with release after `app` is written, so a reader that sees true through acquire also
    // sees the stored app.
    std::atomic<bool> filled{false};
    MenuApp app;
};
// Allocated and never freed, so posted commands and workers still find it late in the process.
KeptActions& kept_actions = *new KeptActions();

}  // namespace

void on_menu_event(const MenuApp& app, std::string id) {
    const MenuActions& actions = *app;
    const menu_ids::IdParts parts = menu_ids::split_id(id);
    const std::string_view head = parts.head;
    const std::string_view tail = parts.tail;

    if (head == menu_ids::quit) {
        actions.exit(0);
    } else if (head == menu_ids::settings || head == menu_ids::update) {
        actions.open_window_at_tab("settings");
    } else if (head == menu_ids::problems || head == menu_ids::deleted || head == menu_ids::conflicts) {
        actions.open_window_at_tab(std::string(head));
    } else if (head == menu_ids::open) {
        // The tail names the tab to open.
        actions.open_window_at_tab(std::string(tail));
    } else if (head == menu_ids::line) {
        actions.open_window_at_tab("status");
    } else if (head == menu_ids::folder) {
        start_worker(actions, [app, root_id = std::string(tail)]() mutable {
            open_folder_thread_body(app, std::move(root_id));
        });
    } else if (head == menu_ids::sync || head == menu_ids::pause || head == menu_ids::resume) {
        // Starts as SyncNow and is replaced for pause or resume; the worker gets its own copy.
        daemon::Request request = daemon::request::SyncNow{};
        if (head == menu_ids::pause) request = daemon::request::Pause{};
        if (head == menu_ids::resume) request = daemon::request::Resume{};
        start_worker(actions, [app, root_id = std::string(tail), request]() mutable {
            root_action_thread_body(app, std::move(root_id), std::move(request));
        });
    } else if (head == menu_ids::web) {
        start_worker(actions, [app, root_id = std::string(tail)]() mutable {
            open_server_thread_body(app, std::move(root_id));
        });
    } else if (head == menu_ids::recent) {
        // The tail holds a generation and an index; the line is found only while that menu is
        // still kept, so a click on an older menu does nothing.
        const auto numbers = menu_ids::read_recent_tail(tail);
        if (!numbers) return;
        std::optional<RecentLine> line = lookup_kept_recent_entry(numbers->first, numbers->second);
        if (!line) return;
        // The paths are moved out of the returned copy, so the worker does not touch the kept
        // menus.
        start_worker(actions, [app, root = std::move(line->root_path), item = std::move(line->path)]() mutable {
            recent_action_thread_body(app, std::move(root), std::move(item));
        });
    } else if (head == menu_ids::conflict) {
        std::optional<menu_ids::ConflictItemId> conflict = menu_ids::read_conflict_tail(tail);
        if (!conflict) return;
        start_worker(actions, [app, conflict = std::move(*conflict)]() mutable {
            listed_conflict_thread_body(app, std::move(conflict.root_id), conflict.seq);
        });
    }
    // Any other head ("menu", "root", "note", "recent" without numbers, the empty id) does nothing.
}

void menu_event_closure(const MenuApp& app, std::string id) { on_menu_event(app, std::move(id)); }

void keep_menu_actions(MenuApp app) {
    // Only the first call stores its app; later calls leave the kept actions as they are.
    std::call_once(kept_actions.once, [&] {
        kept_actions.app = std::move(app);
        kept_actions.filled.store(true, std::memory_order_release);
    });
}

MenuApp kept_menu_actions() {
    // Null until keep_menu_actions has run, so post_menu_command drops the id.
    return kept_actions.filled.load(std::memory_order_acquire) ? kept_actions.app : nullptr;
}

void post_menu_command(std::string id) {
    MenuApp app = kept_menu_actions();
    if (!app) return;
    (void)app->run_on_main_thread([app, id = std::move(id)]() mutable { menu_command_closure(app, std::move(id)); });
}

void menu_command_closure(const MenuApp& app, std::string id) { on_menu_event(app, std::move(id)); }

void root_action_thread_body(const MenuApp& app, std::string root_id, daemon::Request request) {
    const MenuActions& actions = *app;
    const std::shared_ptr<hub::Hub> hub = require_hub();
    // An empty result reports nothing; a result holding an error posts its message and opens the
    // status tab.
    std::optional<Result<void>> done = hub::ask_root_once(*hub, root_id, request, [&] {
        return actions.ask_simple ? actions.ask_simple(root_id, request) : daemon::ask_simple(root_id, request);
    });
    if (done && !*done) report_failure(actions, std::move(*done).take_error().message, "status");
}

void open_folder_thread_body(const MenuApp& app, std::string root_id) {
    if (Result<void> opened = app->open_root_folder(root_id); !opened) {
        report_failure(*app, std::move(opened).take_error().message, "status");
    }
}

void open_server_thread_body(const MenuApp& app, std::string root_id) {
    if (Result<void> opened = app->open_root_server(root_id); !opened) {
        report_failure(*app, std::move(opened).take_error().message, "status");
    }
}

// A failure here opens the recent tab rather than status.
void recent_action_thread_body(const MenuApp& app, std::filesystem::path root, std::filesystem::path item) {
    if (Result<void> shown = app->reveal_path_in_root(root, item); !shown) {
        report_failure(*app, std::move(shown).take_error().message, "recent");
    }
}

void listed_conflict_thread_body(const MenuApp& app, std::string root_id, std::uint64_t seq) {
    const std::shared_ptr<hub::Hub> hub = require_hub();
    // The conflict is shown through the hub, and a failure opens the conflicts tab.
    if (Result<void> shown = app->show_listed_conflict(*hub, root_id, seq); !shown) {
        report_failure(*app, std::move(shown).take_error().message, "conflicts");
    }
}

}  // namespace murla::tray
