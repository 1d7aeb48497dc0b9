#pragma once
// For programs that link the WebKitGTK engine in (the test programs): the WebKit view of a label.

#include <webkit2/webkit2.h>

#include <string_view>

#include "desktop/desktop_app_gtk.h"

namespace murla::desktop {

// The web view of a label; null when there is none. Main thread only.
inline WebKitWebView* web_view_of(const AppHandle& app, std::string_view label) {
    GtkWidget* view = web_view_widget_of(app, label);
    return view != nullptr ? WEBKIT_WEB_VIEW(view) : nullptr;
}

}  // namespace murla::desktop
