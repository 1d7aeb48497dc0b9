#include "platform/shell.h"

#include <memory>
#include <string>
#include <utility>

#include <gio/gio.h>

#include "platform/desktop_words.h"
#include "platform/nul_path.h"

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

// The folder that holds the item: the path up to its last '/', trailing separators passed over.
std::string folder_of(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

struct AsyncOpen {
    std::string target;
    std::function<void(Result<void>)> done;
};

void async_opened(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<AsyncOpen> open(static_cast<AsyncOpen*>(data));
    GError* raw = nullptr;
    const bool launched = g_app_info_launch_default_for_uri_finish(result, &raw);
    const GErrorPtr error(raw);
    if (launched) {
        open->done({});
    } else {
        open->done(fail(could_not_open(text_for_people(open->target), error ? error->message : "unknown error")));
    }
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

void open_with_default_program_async(std::string_view target, std::function<void(Result<void>)> done) {
    auto uri = target_uri(target);
    if (!uri) {
        done(fail(could_not_open(text_for_people(target), uri.error())));
        return;
    }
    auto* open = new AsyncOpen{std::string(target), std::move(done)};
    g_app_info_launch_default_for_uri_async(uri->c_str(), nullptr, nullptr, async_opened, open);
}

Result<void> reveal_in_file_manager(std::string_view path) {
    auto uri = target_uri(path);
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
