#pragma once
// The application's identity and the desktop shell's configuration: fixed when the program is
// built, the same wherever it is installed.

#include <array>
#include <string_view>

#include "murla_version.h"

namespace murla::config {

inline constexpr std::string_view product_name = "Murla Tray";
inline constexpr std::string_view version_text = tray_version;
inline constexpr std::string_view identifier = "local.murla.tray";
inline constexpr std::string_view description =
    "A tray for Murla's daemons: what each is doing, and what a person deals with.";
inline constexpr std::string_view package_name = "murla-tray";
inline constexpr std::string_view authors = "";

// The folder of the page's sources, embedded when the program is built.
inline constexpr std::string_view page_folder = "ui";

// The icons a desktop bundle is made with, in this order.
inline constexpr std::array<std::string_view, 3> bundle_icons = {"icons/icon.png", "icons/icon.icns", "icons/icon.ico"};

// The page's content security policy, directive by directive, in this order. The page reaches the
// native side through the web view's message handler, which is no network channel: so it may
// connect nowhere.
struct CspDirective {
    std::string_view name;
    std::string_view sources;
};
inline constexpr std::array<CspDirective, 5> content_security_policy = {{
    {"default-src", "'self'"},
    {"script-src", "'self'"},
    {"style-src", "'self'"},
    {"img-src", "'self'"},
    {"connect-src", "'none'"},
}};

// The page's scheme and host: "murla://app/index.html".
inline constexpr std::string_view page_scheme = "murla";
inline constexpr std::string_view page_host = "app";

}  // namespace murla::config
