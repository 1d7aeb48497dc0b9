#pragma once
// Helpers for tests that drive the tray's icon and menu on a real desktop (the tests' desktop with
// its notification area, `trayer`): the pointer and keyboard (`xdotool`), and the menus that GTK
// shows.

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "desktop/main_loop.h"
#include "support/wait_limit.h"

namespace murla::test {

using namespace std::chrono_literals;

// Runs a program to its end; its standard output, or none when it cannot run or fails.
inline std::optional<std::string> run_tool(std::vector<std::string> args) {
    std::vector<gchar*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gint status = 0;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                      nullptr, &out, nullptr, &status, nullptr)) {
        return std::nullopt;
    }
    std::string text = out != nullptr ? out : "";
    g_free(out);
    if (!g_spawn_check_wait_status(status, nullptr)) return std::nullopt;
    return text;
}

// Waits for `done`, asking again every 10 ms, for at most `limit`.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = testing::ready_limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The centre of trayer's window on the screen, once an icon sits in it (an empty trayer is a
// couple of pixels wide).
inline std::optional<std::pair<int, int>> trayer_centre() {
    const auto found = run_tool({"xdotool", "search", "--onlyvisible", "--class", "trayer"});
    if (!found || found->empty()) return std::nullopt;
    const std::string window = found->substr(0, found->find('\n'));
    const auto shape = run_tool({"xdotool", "getwindowgeometry", "--shell", window});
    if (!shape) return std::nullopt;
    int x = 0, y = 0, width = 0, height = 0;
    std::istringstream lines(*shape);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find('=');
        if (at == std::string::npos) continue;
        const std::string name = line.substr(0, at);
        const int value = std::stoi(line.substr(at + 1));
        if (name == "X") x = value;
        if (name == "Y") y = value;
        if (name == "WIDTH") width = value;
        if (name == "HEIGHT") height = value;
    }
    if (width < 16 || height <= 0) return std::nullopt;
    return std::pair{x + width / 2, y + height / 2};
}

inline bool pointer_to(int x, int y) {
    return run_tool({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)}).has_value();
}
inline bool click(int button) { return run_tool({"xdotool", "click", std::to_string(button)}).has_value(); }
inline bool key(const std::string& name) { return run_tool({"xdotool", "key", name}).has_value(); }

// --- The menus GTK shows (asked on the main thread) ------------------------------------------------

inline std::vector<GtkWidget*> widget_children(GtkWidget* container) {
    std::vector<GtkWidget*> out;
    if (!GTK_IS_CONTAINER(container)) return out;
    GList* children = gtk_container_get_children(GTK_CONTAINER(container));
    for (GList* node = children; node != nullptr; node = node->next) out.push_back(GTK_WIDGET(node->data));
    g_list_free(children);
    return out;
}

// The menus on the screen now.
inline std::vector<GtkWidget*> shown_menus() {
    std::vector<GtkWidget*> menus;
    GList* windows = gtk_window_list_toplevels();
    for (GList* node = windows; node != nullptr; node = node->next) {
        GtkWidget* window = GTK_WIDGET(node->data);
        if (!gtk_widget_get_mapped(window)) continue;
        for (GtkWidget* child : widget_children(window)) {
            if (GTK_IS_MENU(child) && gtk_widget_get_mapped(child)) menus.push_back(child);
        }
    }
    g_list_free(windows);
    return menus;
}

inline std::string item_text(GtkWidget* item) {
    std::function<std::string(GtkWidget*)> find = [&](GtkWidget* widget) -> std::string {
        if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
        for (GtkWidget* child : widget_children(widget)) {
            if (std::string text = find(child); !text.empty()) return text;
        }
        return {};
    };
    return find(item);
}

// The screen centre of the shown menu item labelled `label`; none when no shown menu has it.
inline std::optional<std::pair<int, int>> shown_item_centre(const std::string& label) {
    auto found = desktop::run_on_main_thread_and_wait<std::optional<std::pair<int, int>>>(
        [&]() -> Result<std::optional<std::pair<int, int>>> {
            for (GtkWidget* menu : shown_menus()) {
                for (GtkWidget* item : widget_children(menu)) {
                    if (!gtk_widget_get_mapped(item) || item_text(item) != label) continue;
                    int x = 0;
                    int y = 0;
                    gdk_window_get_origin(gtk_widget_get_window(item), &x, &y);
                    GtkAllocation box;
                    gtk_widget_get_allocation(item, &box);
                    return std::optional<std::pair<int, int>>(std::pair{x + box.x + box.width / 2, y + box.y + box.height / 2});
                }
            }
            return std::optional<std::pair<int, int>>();
        });
    return found ? *found : std::nullopt;
}

inline std::size_t shown_menu_count() {
    auto count = desktop::run_on_main_thread_and_wait<std::size_t>(
        []() -> Result<std::size_t> { return shown_menus().size(); });
    return count ? *count : 0;
}

// Waits for an item to show, then moves the pointer onto it.
inline bool point_at_item(const std::string& label) {
    std::optional<std::pair<int, int>> centre;
    if (!wait_until([&] { return (centre = shown_item_centre(label)).has_value(); })) return false;
    return pointer_to(centre->first, centre->second);
}

}  // namespace murla::test
