#include "tray/menu_clicks.h"

#include <fmt/format.h>

#include <cstdlib>
#include <mutex>

#include "daemon/request_limit.h"
#include "hub/hub_cell.h"
#include "hub/threads.h"
#include "registry/text.h"
#include "tray/kept_menus.h"

namespace murla::tray {
namespace {

// The process-wide hub, which start-up makes before any icon or window exists.
std::shared_ptr<hub::Hub> require_hub() {
    std::shared_ptr<hub::Hub> hub = HUB.get();
    if (!hub) {
        fmt::print(stderr, "the hub starts before the window\n");
        std::abort();
    }
    return hub;
}

// A failed action: the notice first, so that the window finds it when it opens at the tab.
void report_failure(const MenuActions& actions, std::string text, std::string tab) {
    if (actions.post_notice) {
        actions.post_notice(std::move(text));
    } else {
        hub::hub_post_notice(*require_hub(), std::move(text));
    }
    actions.open_window_at_tab(std::move(tab));
}

void start_worker(const MenuActions& actions, std::function<void()> body) {
    if (actions.start_thread) {
        actions.start_thread(std::move(body));
    } else {
        hub::start_detached("a menu action", "murla-menu-act", std::move(body));
    }
}

// An id split at its first ':' into head and tail; an id without ':' is all head.
std::pair<std::string_view, std::string_view> head_and_tail(std::string_view id) {
    if (auto split = registry::split_once_colon(id)) return *split;
    return {id, {}};
}

// Where `post_menu_command` finds the actions; filled once, never emptied.
struct KeptActions {
    std::once_flag once;
    std::atomic<bool> filled{false};
    MenuApp app;
};
KeptActions& kept_actions = *new KeptActions();

}  // namespace

std::optional<std::uint64_t> parse_menu_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        if (__builtin_mul_overflow(value, std::uint64_t{10}, &value) ||
            __builtin_add_overflow(value, static_cast<std::uint64_t>(c - '0'), &value)) {
            return std::nullopt;
        }
    }
    return value;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> parse_recent_item_id(std::string_view generation,
                                                                            std::string_view index) {
    const std::optional<std::uint64_t> g = parse_menu_number(generation);
    const std::optional<std::uint64_t> i = parse_menu_number(index);
    if (!g || !i) return std::nullopt;
    return std::pair{*g, *i};
}

std::optional<ConflictItemId> parse_conflict_item_id(std::string_view root, std::string_view seq) {
    const std::optional<std::uint64_t> number = parse_menu_number(seq);
    if (!number) return std::nullopt;
    return ConflictItemId{std::string(root), *number};
}

void on_menu_event(const MenuApp& app, std::string id) {
    const MenuActions& actions = *app;
    const auto [head, tail] = head_and_tail(id);

    if (head == "quit") {
        actions.exit(0);
    } else if (head == "settings" || head == "update") {
        actions.open_window_at_tab("settings");
    } else if (head == "problems" || head == "deleted" || head == "conflicts") {
        actions.open_window_at_tab(std::string(head));
    } else if (head == "open") {
        actions.open_window_at_tab(std::string(tail));
    } else if (head == "line") {
        actions.open_window_at_tab("status");
    } else if (head == "folder") {
        // The one shell call made on the main thread; it hands the folder to the desktop and returns.
        actions.open_root_folder(tail, [app](Result<void> opened) {
            if (!opened) report_failure(*app, std::move(opened).take_error().message, "status");
        });
    } else if (head == "sync" || head == "pause" || head == "resume") {
        daemon::Request request = daemon::request::SyncNow{};
        if (head == "pause") request = daemon::request::Pause{};
        if (head == "resume") request = daemon::request::Resume{};
        start_worker(actions, [app, root_id = std::string(tail), request]() mutable {
            root_action_thread_body(app, std::move(root_id), std::move(request));
        });
    } else if (head == "web") {
        start_worker(actions, [app, root_id = std::string(tail)]() mutable {
            open_server_thread_body(app, std::move(root_id));
        });
    } else if (head == "recent") {
        const auto split = registry::split_once_colon(tail);
        if (!split) return;
        const auto numbers = parse_recent_item_id(split->first, split->second);
        if (!numbers) return;
        std::optional<RecentLine> line = lookup_kept_recent_entry(numbers->first, numbers->second);
        if (!line) return;
        start_worker(actions, [app, root = std::move(line->root_path), item = std::move(line->path)]() mutable {
            recent_action_thread_body(app, std::move(root), std::move(item));
        });
    } else if (head == "conflict") {
        const auto split = registry::split_once_colon(tail);
        if (!split) return;
        std::optional<ConflictItemId> conflict = parse_conflict_item_id(split->first, split->second);
        if (!conflict) return;
        start_worker(actions, [app, conflict = std::move(*conflict)]() mutable {
            listed_conflict_thread_body(app, std::move(conflict.root_id), conflict.seq);
        });
    }
    // Any other head ("menu", "root", "note", "recent" without numbers, the empty id) does nothing.
}

void menu_event_closure(const MenuApp& app, std::string id) { on_menu_event(app, std::move(id)); }

void keep_menu_actions(MenuApp app) {
    std::call_once(kept_actions.once, [&] {
        kept_actions.app = std::move(app);
        kept_actions.filled.store(true, std::memory_order_release);
    });
}

MenuApp kept_menu_actions() {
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
    Result<void> done = actions.ask_simple ? actions.ask_simple(root_id, std::move(request))
                                           : daemon::ask_simple(root_id, std::move(request));
    if (!done) report_failure(actions, fmt::format(fmt::runtime(daemon_refused_text), done.error()), "status");
}

void open_server_thread_body(const MenuApp& app, std::string root_id) {
    if (Result<void> opened = app->open_root_server(root_id); !opened) {
        report_failure(*app, std::move(opened).take_error().message, "status");
    }
}

void recent_action_thread_body(const MenuApp& app, std::filesystem::path root, std::filesystem::path item) {
    if (Result<void> shown = app->reveal_path_in_root(root, item); !shown) {
        report_failure(*app, std::move(shown).take_error().message, "recent");
    }
}

void listed_conflict_thread_body(const MenuApp& app, std::string root_id, std::uint64_t seq) {
    const std::shared_ptr<hub::Hub> hub = require_hub();
    if (Result<void> shown = app->show_listed_conflict(*hub, root_id, seq); !shown) {
        report_failure(*app, std::move(shown).take_error().message, "conflicts");
    }
}

}  // namespace murla::tray
