#pragma once
// The GTK objects behind the desktop application, for the desktop layer's GTK code and tests.

#include <gtk/gtk.h>

#include <string_view>

#include "desktop/desktop_app.h"

namespace murla::desktop {

// The window and web view of a label; null when there is none. Main thread only.
GtkWindow* gtk_window_of(const AppHandle& app, std::string_view label);
GtkWidget* web_view_widget_of(const AppHandle& app, std::string_view label);

}  // namespace murla::desktop
