#include "platform/shell.h"

#include <memory>
#include <string>
#include <utility>

#include <gio/gio.h>

#include <fmt/format.h>

#include "platform/desktop_words.h"
#include "platform/nul_path.h"
#include "platform/web_address.h"

namespace murla::platform {
namespace {

struct GFreeDeleter {
    void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// A path or address as text for people: a NUL as \0, U+FFFD for what is not valid UTF-8.
std::string text_for_people(std::string_view text) {
    const std::string shown = with_nul_shown(text);
    const GText valid(g_utf8_make_valid(shown.data(), static_cast<gssize>(shown.size())));
    return valid.get();
}

bool is_scheme_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

// The URI GIO is handed: a URI as it is, a path made into a file:// URI.
Result<std::string> target_uri(std::string_view target) {
    if (auto clean = refuse_nul(target); !clean) return std::move(clean).take_error();
    if (looks_like_uri(target)) return std::string(target);
    std::string path(target);
    if (!g_path_is_absolute(path.c_str())) {
        const GText here(g_get_current_dir());
        const GText absolute(g_build_filename(here.get(), path.c_str(), nullptr));
        path = absolute.get();
    }
    GError* raw = nullptr;
    const GText uri(g_filename_to_uri(path.c_str(), nullptr, &raw));
    const GErrorPtr error(raw);
    if (!uri) return fail(error ? error->message : "not a path");
    return std::string(uri.get());
}

// The file:// URI of an absolute path, never of an address; a relative path is refused rather than
// taken from the tray's own current folder.
Result<std::string> path_uri(std::string_view path) {
    if (auto clean = refuse_nul(path); !clean) return std::move(clean).take_error();
    const std::string owned(path);
    if (!g_path_is_absolute(owned.c_str())) return fail(fmt::format("{} is not an absolute path", text_for_people(path)));
    GError* raw = nullptr;
    const GText uri(g_filename_to_uri(owned.c_str(), nullptr, &raw));
    const GErrorPtr error(raw);
    if (!uri) return fail(could_not_open(text_for_people(path), error ? error->message : "not a path"));
    return std::string(uri.get());
}

// The folder that holds the item: the path up to its last '/', trailing separators passed over.
std::string folder_of(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

// Whether a failed bus call means that no program serves the name at all.
bool nobody_serves(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

// How long the file manager may take to answer ShowItems.
constexpr int show_items_timeout_ms = 10'000;

}  // namespace

bool looks_like_uri(std::string_view target) {
    const std::size_t colon = target.find(':');
    if (colon == std::string_view::npos || colon < 2) return false;
    const char first = target[0];
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        if (!is_scheme_char(target[i])) return false;
    }
    return true;
}

Result<void> open_with_default_program(std::string_view target) {
    auto uri = target_uri(target);
    if (!uri) return fail(could_not_open(text_for_people(target), uri.error()));
    GError* raw = nullptr;
    const bool launched = g_app_info_launch_default_for_uri(uri->c_str(), nullptr, &raw);
    const GErrorPtr error(raw);
    if (!launched) return fail(could_not_open(text_for_people(target), error ? error->message : "unknown error"));
    return {};
}

Result<void> open_folder(std::string_view path) {
    auto uri = path_uri(path);
    if (!uri) return std::move(uri).take_error();
    // The program that opens folders, whatever the path names by the time it looks: a file put
    // in the folder's place is never handed to its own default program.
    GAppInfo* app = g_app_info_get_default_for_type("inode/directory", FALSE);
    if (app == nullptr) return fail(could_not_open(text_for_people(path), "no program opens folders"));
    GList uris{uri->data(), nullptr, nullptr};
    GError* raw = nullptr;
    const bool launched = g_app_info_launch_uris(app, &uris, nullptr, &raw);
    const GErrorPtr error(raw);
    g_object_unref(app);
    if (!launched) return fail(could_not_open(text_for_people(path), error ? error->message : "unknown error"));
    return {};
}

Result<void> open_web_address(std::string_view address) {
    if (!is_web_address(address)) return fail(not_a_web_address(address));
    // The scheme in lower case, the form the desktop's handlers are registered under.
    std::string uri(address);
    for (std::size_t i = 0; i < uri.size() && uri[i] != ':'; ++i) {
        if (uri[i] >= 'A' && uri[i] <= 'Z') uri[i] = static_cast<char>(uri[i] - 'A' + 'a');
    }
    GError* raw = nullptr;
    const bool launched = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw);
    const GErrorPtr error(raw);
    if (!launched) {
        return fail(could_not_open(without_password(address), error ? error->message : "unknown error"));
    }
    return {};
}

Result<void> reveal_in_file_manager(std::string_view path) {
    auto uri = path_uri(path);
    if (!uri) return fail(cannot_start_file_manager(uri.error()));

    GError* raw = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    GErrorPtr error(raw);
    if (bus) {
        GVariantBuilder uris;
        g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
        g_variant_builder_add(&uris, "s", uri->c_str());
        raw = nullptr;
        GVariant* answer = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, show_items_timeout_ms,
            nullptr, &raw);
        error.reset(raw);
        g_object_unref(bus);
        if (answer) {
            g_variant_unref(answer);
            return {};
        }
        // A file manager that is there but silent is not one that cannot start.
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
            return fail(file_manager_did_not_answer(show_items_timeout_ms / 1000));
        }
        if (!nobody_serves(error.get())) {
            if (error) g_dbus_error_strip_remote_error(error.get());
            return fail(cannot_start_file_manager(error ? error->message : "no answer"));
        }
    }
    // No file manager on the bus (or no bus): open the folder that holds the item instead.
    return open_with_default_program(folder_of(path));
}

}  // namespace murla::platform
