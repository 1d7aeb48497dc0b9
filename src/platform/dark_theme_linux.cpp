#include "platform/dark_theme.h"

#include <gio/gio.h>

#include <cstring>
#include <optional>

namespace murla::platform {
namespace {

constexpr int portal_time_limit_ms = 500;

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

// The portal's answer: true for "prefer dark", false for any other scheme; none when it cannot
// be asked.
std::optional<bool> portal_prefers_dark() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return std::nullopt;
    // The shared connection must not end the process when the bus goes away.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
        "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, portal_time_limit_ms, nullptr, nullptr);
    g_object_unref(bus);
    if (reply == nullptr) return std::nullopt;
    GVariant* value = unwrap(g_variant_get_child_value(reply, 0));
    g_variant_unref(reply);
    std::optional<bool> out;
    if (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) out = g_variant_get_uint32(value) == 1;
    if (value != nullptr) g_variant_unref(value);
    return out;
}

// GNOME's setting; false when its schema or key is not installed (GSettings aborts the process
// on a schema it does not know, so that is looked up first).
bool gnome_prefers_dark() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return false;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (schema == nullptr) return false;
    bool dark = false;
    if (g_settings_schema_has_key(schema, "color-scheme")) {
        GSettingsSchemaKey* key = g_settings_schema_get_key(schema, "color-scheme");
        const bool is_text = g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_STRING);
        g_settings_schema_key_unref(key);
        if (is_text) {
            GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
            gchar* scheme = g_settings_get_string(settings, "color-scheme");
            dark = scheme != nullptr && std::strcmp(scheme, "prefer-dark") == 0;
            g_free(scheme);
            g_object_unref(settings);
        }
    }
    g_settings_schema_unref(schema);
    return dark;
}

}  // namespace

bool apps_use_dark_theme() {
    if (std::optional<bool> portal = portal_prefers_dark()) return *portal;
    return gnome_prefers_dark();
}

}  // namespace murla::platform
