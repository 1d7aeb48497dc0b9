#pragma once
// The tray refresh: the main thread's side of each job the hub loop posts. It repaints the icon
// when the job asks for it, sets the tooltip, and builds and installs the whole menu anew, unless
// the person has had the popup open for less than 600 s (then the open menu stays as it is and the
// hub loop is told to hand the model over again), or a newer job already follows this one.
//
// The shell is reached through the parts below, so the steps are the same for every kind of menu
// the shell makes (the desktop's own, or a recording one in tests):
//
//     RefreshParts<NativeMenu> parts = ...;     // the icon, the menu builder, the menu hooks
//     refresh_tray(job, parts);                // on the main thread, once per job

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hub/hub.h"
#include "platform/result.h"
#include "status/light.h"
#include "tray/hub_loop.h"
#include "tray/kept_menus.h"
#include "tray/menu_flags.h"
#include "tray/tray_model.h"

namespace murla::tray {

inline constexpr int tray_icon_size = 64;

// A menu that the builder made, with the top-level position of its "Recent activity" submenu
// (separators counted).
template <class Menu>
struct BuiltMenu {
    Menu menu;
    std::size_t recent_position = 0;
};

// What the refresh needs of the shell. Each shell call may fail with a text for people.
template <class Menu>
struct RefreshParts {
    // The 64 x 64 icon of a light as RGBA bytes.
    std::function<std::vector<std::uint8_t>(status::Light)> paint_icon;
    std::function<Result<void>(const std::vector<std::uint8_t>& rgba, int width, int height)> set_image;
    std::function<Result<void>(const std::string& text)> set_tooltip;
    // Makes the desktop draw the menu (and the window) dark or light, as the model's dark-theme flag
    // asks, right before a menu is built; gives whether the menu is dark after all, which its symbols
    // follow. Empty: the model's flag as it is.
    std::function<bool(bool dark_theme)> apply_dark_theme;
    // Builds the whole menu of a model with the given generation.
    std::function<Result<BuiltMenu<Menu>>(const TrayModel& model, std::uint64_t generation)> build_menu;
    // Makes `menu` the one that opens at the icon's next click.
    std::function<Result<void>(const Menu& menu)> set_menu;
    // The menu hooks' look at a menu just set; each logs its own failures.
    std::function<void(const Menu& menu, std::size_t recent_position)> find_recent_activity_submenu;
    std::function<void(const Menu& menu)> read_menu_item_ids;
    std::function<std::int64_t()> unix_now;     // empty: the system clock
    std::function<void(std::string_view)> log;  // empty: the tray's log
};

// A copy of the model with another dark-theme flag.
inline TrayModel with_dark_theme(TrayModel model, bool dark) {
    model.dark_theme = dark;
    return model;
}

// The log lines of a failed build and a failed set; `log` empty: the tray's log.
void log_menu_not_built(const std::function<void(std::string_view)>& log, std::string_view error);
void log_menu_not_set(const std::function<void(std::string_view)>& log, std::string_view error);

template <class Menu>
void refresh_tray(const TrayRefresh& job, const RefreshParts<Menu>& parts) {
    // The icon's image and tooltip follow the model even while the menu is held; a failure of the
    // shell keeps the previous one and is not worth a word.
    if (job.redraw_icon) (void)parts.set_image(parts.paint_icon(job.model.light), tray_icon_size, tray_icon_size);
    (void)parts.set_tooltip(job.model.tooltip);

    // A newer job is queued behind this one (the hub changed faster than menus are built): its
    // menu replaces this one's before anyone could open it, so none is built here.
    if (job.superseded && job.superseded()) return;

    // A popup opened less than 600 s ago, or at a time after now (the clock went back), is left open
    // as it is.
    const std::int64_t opened_at = MENU_OPENED_AT.load();
    if (opened_at != 0 && menu_holds_models(opened_at, parts.unix_now ? parts.unix_now() : hub::unix_now())) {
        MENU_REBUILD_DEFERRED.exchange(true);
        return;
    }

    // The number is used up even when the build or the set fails.
    const std::uint64_t generation = MENU_GENERATION.fetch_add(1) + 1;
    const bool dark = parts.apply_dark_theme ? parts.apply_dark_theme(job.model.dark_theme) : job.model.dark_theme;
    Result<BuiltMenu<Menu>> built = dark == job.model.dark_theme ? parts.build_menu(job.model, generation)
                                                                  : parts.build_menu(with_dark_theme(job.model, dark), generation);
    if (!built) {
        log_menu_not_built(parts.log, built.error());
        return;
    }
    if (Result<void> set = parts.set_menu(built->menu); !set) {
        // The old menu stays, and with it the hooks' tables and the kept recent lines.
        log_menu_not_set(parts.log, set.error());
        return;
    }
    parts.find_recent_activity_submenu(built->menu, built->recent_position);
    parts.read_menu_item_ids(built->menu);
    KEPT_MENUS.keep(KeptMenu{generation, job.model.recent});
}

}  // namespace murla::tray
