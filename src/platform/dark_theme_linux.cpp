#include "platform/dark_theme.h"

#include <gio/gio.h>

#include <atomic>
#include <cstring>
#include <optional>

namespace murla::platform {
namespace {

constexpr int portal_time_limit_ms = 500;
constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* portal_interface = "org.freedesktop.portal.Settings";
constexpr const char* appearance = "org.freedesktop.appearance";
constexpr const char* scheme_key = "color-scheme";

// The innermost value of a variant that may be wrapped in variants (older portals wrap the
// value of "Read" twice).
GVariant* unwrap(GVariant* value) {
    while (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        g_variant_unref(value);
        value = inner;
    }
    return value;
}

// The portal's scheme as an answer: 1 is "prefer dark", any other number is not; a value of
// another type gives none. Takes the value over.
std::optional<bool> scheme_is_dark(GVariant* value) {
    value = unwrap(value);
    std::optional<bool> out;
    if (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) out = g_variant_get_uint32(value) == 1;
    if (value != nullptr) g_variant_unref(value);
    return out;
}

// The portal's answer on `bus`; none when it cannot be asked.
std::optional<bool> portal_prefers_dark(GDBusConnection* bus) {
    GVariant* reply = g_dbus_connection_call_sync(bus, portal_name, portal_path, portal_interface, "Read",
                                                  g_variant_new("(ss)", appearance, scheme_key), G_VARIANT_TYPE("(v)"),
                                                  G_DBUS_CALL_FLAGS_NONE, portal_time_limit_ms, nullptr, nullptr);
    if (reply == nullptr) return std::nullopt;
    std::optional<bool> out = scheme_is_dark(g_variant_get_child_value(reply, 0));
    g_variant_unref(reply);
    return out;
}

// The session bus, shared by the process; null when it cannot be reached.
GDBusConnection* session_bus() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // The shared connection must not end the process when the bus goes away.
    if (bus != nullptr) g_dbus_connection_set_exit_on_close(bus, FALSE);
    return bus;
}

// GNOME's settings when their schema has a text "color-scheme"; null otherwise (GSettings aborts
// the process on a schema or key it does not know, so both are looked up first).
GSettings* gnome_settings() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (schema == nullptr) return nullptr;
    GSettings* settings = nullptr;
    if (g_settings_schema_has_key(schema, scheme_key)) {
        GSettingsSchemaKey* key = g_settings_schema_get_key(schema, scheme_key);
        const bool is_text = g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_STRING);
        g_settings_schema_key_unref(key);
        if (is_text) settings = g_settings_new_full(schema, nullptr, nullptr);
    }
    g_settings_schema_unref(schema);
    return settings;
}

bool gnome_reads_dark(GSettings* settings) {
    gchar* scheme = g_settings_get_string(settings, scheme_key);
    const bool dark = scheme != nullptr && std::strcmp(scheme, "prefer-dark") == 0;
    g_free(scheme);
    return dark;
}

bool gnome_prefers_dark() {
    GSettings* settings = gnome_settings();
    if (settings == nullptr) return false;
    const bool dark = gnome_reads_dark(settings);
    g_object_unref(settings);
    return dark;
}

bool read_anew() {
    if (GDBusConnection* bus = session_bus()) {
        std::optional<bool> portal = portal_prefers_dark(bus);
        g_object_unref(bus);
        if (portal) return *portal;
    }
    return gnome_prefers_dark();
}

// The watch: what it holds lives for the run and is touched only on the main loop's thread;
// the answer is read from any thread.
std::atomic<bool> watch_started{false};
std::atomic<bool> watching{false};
std::atomic<bool> kept_dark{false};

struct Watch {
    GDBusConnection* bus = nullptr;
    GSettings* gnome = nullptr;
    bool portal_heard = false;  // once the portal has spoken, GNOME's setting no longer counts
};

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    const gchar* space = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
    if (std::strcmp(space, appearance) != 0 || std::strcmp(key, scheme_key) != 0) {
        g_variant_unref(value);
        return;
    }
    if (std::optional<bool> dark = scheme_is_dark(value)) {
        static_cast<Watch*>(data)->portal_heard = true;
        kept_dark.store(*dark, std::memory_order_relaxed);
    }
}

void on_gnome_changed(GSettings* settings, const gchar*, gpointer data) {
    if (static_cast<Watch*>(data)->portal_heard) return;
    kept_dark.store(gnome_reads_dark(settings), std::memory_order_relaxed);
}

}  // namespace

bool apps_use_dark_theme() {
    if (watching.load(std::memory_order_acquire)) return kept_dark.load(std::memory_order_relaxed);
    return read_anew();
}

void watch_dark_theme() {
    if (watch_started.exchange(true)) return;
    auto* watch = new Watch;  // kept for the run: the signal handlers hold it
    std::optional<bool> portal;
    // Reached once: without a bus the portal is not asked again in this run.
    watch->bus = session_bus();
    if (watch->bus != nullptr) {
        // Listening before the first read: a change made while the read is under way is not lost.
        g_dbus_connection_signal_subscribe(watch->bus, portal_name, portal_interface, "SettingChanged", portal_path,
                                           appearance, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, watch, nullptr);
        portal = portal_prefers_dark(watch->bus);
    }
    bool dark = false;
    if (portal) {
        dark = *portal;
    } else if ((watch->gnome = gnome_settings()) != nullptr) {
        // GSettings sends "changed" only for keys that have been read, so connect, then read.
        g_signal_connect(watch->gnome, "changed::color-scheme", G_CALLBACK(on_gnome_changed), watch);
        dark = gnome_reads_dark(watch->gnome);
    }
    kept_dark.store(dark, std::memory_order_relaxed);
    watching.store(true, std::memory_order_release);
}

}  // namespace murla::platform
