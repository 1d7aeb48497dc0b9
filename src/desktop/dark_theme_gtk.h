#pragma once
// The desktop's dark preference applied to the tray's own GTK drawing: its menus and its window's
// page (the web engine takes GTK's preference as the page's "prefers-color-scheme").

namespace murla::desktop {

// Sets GTK's "gtk-application-prefer-dark-theme" to `desktop_prefers_dark`, or keeps it on when
// the person set it for GTK themselves (its value at the first call, from GTK's own settings).
// Gives whether the tray's menus are now drawn dark: that, or a GTK theme that is dark by its name
// ("…-dark" in any case, or GTK_THEME's ":dark" variant). Main thread of a started desktop only.
bool apply_dark_theme(bool desktop_prefers_dark);

}  // namespace murla::desktop
