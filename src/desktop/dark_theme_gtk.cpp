#include "desktop/dark_theme_gtk.h"

#include <gtk/gtk.h>

#include <cstddef>
#include <cstdlib>
#include <string_view>

namespace murla::desktop {
namespace {

// Whether `text` ends with `end` (lower-case ASCII), whatever the case of its letters.
bool ends_with(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    text.remove_prefix(text.size() - end.size());
    for (std::size_t i = 0; i < end.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != end[i]) return false;
    }
    return true;
}

// A theme that is dark whatever the preference: "Adwaita-dark", "Arc-Dark", or
// GTK_THEME="Adwaita:dark".
bool theme_is_dark(GtkSettings* settings) {
    if (const char* forced = std::getenv("GTK_THEME"); forced != nullptr && *forced != '\0') {
        const std::string_view theme(forced);
        return ends_with(theme, ":dark") || ends_with(theme, "-dark");
    }
    gchar* name = nullptr;
    g_object_get(settings, "gtk-theme-name", &name, nullptr);
    const bool dark = name != nullptr && ends_with(name, "-dark");
    g_free(name);
    return dark;
}

}  // namespace

bool apply_dark_theme(bool desktop_prefers_dark) {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) return desktop_prefers_dark;
    // What GTK held before the tray first set it is the person's own choice.
    static const bool own_preference = [settings] {
        gboolean dark = FALSE;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
        return dark != FALSE;
    }();
    const gboolean wanted = (own_preference || desktop_prefers_dark) ? TRUE : FALSE;
    gboolean now = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &now, nullptr);
    // Set only on a change: every setting wakes GTK's and the web engine's restyling.
    if (now != wanted) g_object_set(settings, "gtk-application-prefer-dark-theme", wanted, nullptr);
    return wanted != FALSE || theme_is_dark(settings);
}

}  // namespace murla::desktop
