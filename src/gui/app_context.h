#pragma once
// The application context: everything about the application that is fixed when the program is
// built, made once while the tray starts and handed to the desktop shell.
//
// The page gets nothing from the shell but the application's own page commands: the access
// control holds no grant of the shell's built-in commands, and calls are answered only for the
// web view labelled "main" showing the application's own origin.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/page_assets.h"
#include "desktop/desktop_app.h"
#include "desktop/page_call.h"
#include "desktop/rgba_image.h"

namespace murla::gui {

struct ShellConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<std::string> windows;  // none: the window "main" is made at run time
    std::string content_security_policy;
    bool page_api_global = true;
    bool tray_icon_declared = false;   // the icon is made at run time
    std::string page_folder;           // the page's sources, embedded at build time
    std::vector<std::string> bundle_icons;
    std::map<std::string, std::string> plugins;
};

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;
    std::string build;
    bool operator==(const SemanticVersion&) const = default;
};

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; nothing when the text is not one.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageIdentity {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// Which of the shell's own page commands a window may call: none. The application's own
// commands need no permission; they are answered for `window_label` on the application's origin.
struct AccessControl {
    std::vector<std::string> allowed_shell_commands;  // empty
    std::string window_label = "main";
    bool remote_origins = false;
};

struct AppContext {
    ShellConfig config;
    std::unique_ptr<PageAssets> assets;
    // The windows' default icon at the usual sizes.
    std::vector<desktop::RgbaImage> default_window_icons;
    PackageIdentity package;
    AccessControl access;
    // Run in every page before its own script: the bridge that defines `murlaInvoke`.
    std::vector<std::string> page_api_scripts;
    std::string config_folder;  // on the build machine
};

// The sizes the default window icon is drawn at.
inline constexpr int window_icon_sizes[] = {16, 24, 32, 48, 64};

// Builds the context around the asset provider. Reads no file.
AppContext build_app_context(PageAssets assets);

// What the desktop shell is built from: the context's pages, policy and icons, and the handler of
// the page's calls.
desktop::AppSetup desktop_setup(const AppContext& context, desktop::PageCallHandler on_call);

}  // namespace murla::gui
