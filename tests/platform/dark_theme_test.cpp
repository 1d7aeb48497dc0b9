#include "platform/dark_theme.h"

#include <gio/gio.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "support/wait_limit.h"

// Each case runs in a fresh process (GIO keeps the schemas it found and the bus it reached for the
// life of a process), with the session bus, the schemas and the settings backend chosen by the
// test. The child ends with 10 for dark and 20 for light.

namespace murla::platform {
namespace {

using murla::testing::TempFolder;
using murla::testing::write_file;

constexpr int dark = 10;
constexpr int light = 20;

int answer() { return apps_use_dark_theme() ? dark : light; }

// Runs one case in the child on a folder of its own and ends the child with the case's code. The
// folder goes first: _exit skips the destructors.
[[noreturn]] void run_case(const std::function<int(const TempFolder&)>& body) {
    int code = 0;
    {
        TempFolder folder;
        code = body(folder);
    }
    _exit(code);
}

// An empty place for schemas and a session bus address where nothing listens.
void no_desktop(const TempFolder& folder) {
    std::filesystem::create_directories(folder / "empty");
    ::setenv("XDG_DATA_DIRS", (folder / "empty").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / "empty").c_str(), 1);
    ::unsetenv("GSETTINGS_SCHEMA_DIR");
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (folder / "no-bus").string()).c_str(), 1);
    ::unsetenv("DISPLAY");
}

// GNOME's interface schema with "color-scheme" defaulting to `scheme` (no key when empty),
// compiled into a folder of its own.
void gnome_schema(const TempFolder& folder, const std::string& scheme) {
    const std::filesystem::path dir = folder / "schemas";
    std::string keys;
    if (!scheme.empty()) keys = "<key name='color-scheme' type='s'><default>'" + scheme + "'</default></key>";
    write_file(dir / "org.gnome.desktop.interface.gschema.xml",
               "<schemalist><schema id='org.gnome.desktop.interface' path='/org/gnome/desktop/interface/'>"
               "<key name='gtk-theme' type='s'><default>'Adwaita'</default></key>" +
                   keys + "</schema></schemalist>");
    const std::string command = "glib-compile-schemas '" + dir.string() + "'";
    if (std::system(command.c_str()) != 0) _exit(1);
    ::setenv("GSETTINGS_SCHEMA_DIR", dir.c_str(), 1);
}

bool have_program(const char* name) {
    gchar* found = g_find_program_in_path(name);
    g_free(found);
    return found != nullptr;
}

class DarkTheme : public ::testing::Test {
protected:
    static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(DarkTheme, IsLightWhenNeitherThePortalNorGnomeCanBeRead) {
    EXPECT_EXIT(run_case([](const TempFolder& folder) {
                    no_desktop(folder);
                    return answer();
                }),
                ::testing::ExitedWithCode(light), "");
}

TEST_F(DarkTheme, FollowsGnomesColourSchemeWithoutAPortal) {
    ASSERT_TRUE(have_program("glib-compile-schemas"))
        << "glib-compile-schemas is not installed (scripts/install-deps.sh installs it)";
    struct Case {
        std::string scheme;
        int expected;
    };
    for (const Case& c : {Case{"prefer-dark", dark}, Case{"default", light}, Case{"prefer-light", light},
                          Case{"", light}}) {
        EXPECT_EXIT(run_case([&c](const TempFolder& folder) {
                        no_desktop(folder);
                        gnome_schema(folder, c.scheme);
                        return answer();
                    }),
                    ::testing::ExitedWithCode(c.expected), "")
            << "scheme '" << c.scheme << "'";
    }
}

// A stand-in for the desktop portal on a private session bus: "Read" answers `scheme` as a
// uint32, wrapped in one more variant when `wrapped` (as older portals do).
struct FakePortal {
    guint32 scheme = 0;
    bool wrapped = false;
};

void handle_read(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
                 GDBusMethodInvocation* invocation, gpointer data) {
    const auto* portal = static_cast<const FakePortal*>(data);
    const gchar* space = nullptr;
    const gchar* key = nullptr;
    g_variant_get(parameters, "(&s&s)", &space, &key);
    if (std::string(method) != "Read" || std::string(space) != "org.freedesktop.appearance" ||
        std::string(key) != "color-scheme") {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "unknown");
        return;
    }
    GVariant* value = g_variant_new_uint32(portal->scheme);
    if (portal->wrapped) value = g_variant_new_variant(value);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

// Runs the default main loop on a thread of its own, as the desktop's main thread does.
void run_default_loop() {
    std::thread([] { g_main_loop_run(g_main_loop_new(nullptr, FALSE)); }).detach();
}

// Starts a private bus, serves the portal on it from a thread running the default main loop, and
// points this process at it. Gives the portal's connection; ends the process with 1 when any
// step fails.
GDBusConnection* serve_portal(FakePortal* portal) {
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus);
    GError* error = nullptr;
    GDBusConnection* server = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (server == nullptr) _exit(1);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.portal.Settings'><method name='Read'>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='v' direction='out'/>"
        "</method></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable{handle_read, nullptr, nullptr, {}};
    if (g_dbus_connection_register_object(server, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable,
                                          portal, nullptr, nullptr) == 0) {
        _exit(1);
    }
    GVariant* owned = g_dbus_connection_call_sync(server, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (owned == nullptr) _exit(1);
    g_variant_unref(owned);
    run_default_loop();
    return server;
}

TEST_F(DarkTheme, ThePortalsAnswerComesFirst) {
    ASSERT_TRUE(have_program("dbus-daemon")) << "dbus-daemon is not installed (scripts/install-deps.sh installs it)";
    ASSERT_TRUE(have_program("glib-compile-schemas"))
        << "glib-compile-schemas is not installed (scripts/install-deps.sh installs it)";
    struct Case {
        FakePortal portal;
        std::string gnome;
        int expected;
    };
    const Case cases[] = {
        {{1, false}, "default", dark},     // prefer dark
        {{1, true}, "default", dark},      // the same, wrapped twice
        {{2, false}, "prefer-dark", light},  // prefer light: the portal decides
        {{0, true}, "prefer-dark", light},   // no preference
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(run_case([&c](const TempFolder& folder) {
                        no_desktop(folder);
                        gnome_schema(folder, c.gnome);
                        FakePortal portal = c.portal;
                        serve_portal(&portal);
                        return answer();
                    }),
                    ::testing::ExitedWithCode(c.expected), "")
            << "scheme " << c.portal.scheme << (c.portal.wrapped ? " wrapped" : "");
    }
}

// Installs the watch on the thread that runs the default main loop, where the change notices
// arrive, and waits until it stands.
void watch_on_loop() {
    std::promise<void> done;
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
            watch_dark_theme();
            static_cast<std::promise<void>*>(data)->set_value();
            return G_SOURCE_REMOVE;
        },
        &done);
    done.get_future().wait();
}

// Waits until the kept answer reads `expected`; false when it does not within a generous limit.
bool answer_becomes(bool expected) {
    const auto limit = std::chrono::steady_clock::now() + murla::testing::ready_limit;
    while (apps_use_dark_theme() != expected) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void emit_setting_changed(GDBusConnection* portal, const char* space, const char* key, GVariant* value) {
    GError* error = nullptr;
    if (!g_dbus_connection_emit_signal(portal, nullptr, "/org/freedesktop/portal/desktop",
                                       "org.freedesktop.portal.Settings", "SettingChanged",
                                       g_variant_new("(ssv)", space, key, value), &error)) {
        _exit(1);
    }
}

// The child of the test below: the portal's "Read" keeps answering "no preference" throughout,
// so only the notices can turn the kept answer (a reading anew would show). 0 when each step
// held, else the number of the step that failed.
int follow_portal_notices(const TempFolder& folder) {
    no_desktop(folder);
    FakePortal portal{0, false};
    GDBusConnection* server = serve_portal(&portal);
    watch_on_loop();
    if (apps_use_dark_theme()) return 2;
    emit_setting_changed(server, "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(1));
    if (!answer_becomes(true)) return 3;
    // Wrapped twice, as older portals send it; 2 is "prefer light".
    emit_setting_changed(server, "org.freedesktop.appearance", "color-scheme",
                         g_variant_new_variant(g_variant_new_uint32(2)));
    if (!answer_becomes(false)) return 4;
    // Other keys and namespaces, then the scheme again: the notices arrive in order, so once the
    // last one shows, the others have been seen and passed over.
    emit_setting_changed(server, "org.freedesktop.appearance", "accent-color", g_variant_new_uint32(1));
    emit_setting_changed(server, "org.gnome.desktop.interface", "color-scheme", g_variant_new_uint32(1));
    emit_setting_changed(server, "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(1));
    if (!answer_becomes(true)) return 5;
    // A scheme of another type is passed over as well.
    emit_setting_changed(server, "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(0));
    emit_setting_changed(server, "org.freedesktop.appearance", "color-scheme", g_variant_new_string("dark"));
    if (!answer_becomes(false)) return 6;
    return 0;
}

TEST_F(DarkTheme, ThePortalsChangeNoticeReachesTheKeptAnswer) {
    if (!have_program("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    EXPECT_EXIT(run_case(follow_portal_notices), ::testing::ExitedWithCode(0), "");
}

TEST_F(DarkTheme, WithoutABusTheKeptAnswerFollowsGnome) {
    if (!have_program("glib-compile-schemas")) GTEST_SKIP() << "glib-compile-schemas is not installed";
    EXPECT_EXIT(run_case([](const TempFolder& folder) {
                    no_desktop(folder);
                    gnome_schema(folder, "prefer-dark");
                    run_default_loop();
                    watch_on_loop();
                    if (!apps_use_dark_theme()) return 2;
                    GSettings* desktop = g_settings_new("org.gnome.desktop.interface");
                    g_settings_set_string(desktop, "color-scheme", "default");
                    if (!answer_becomes(false)) return 3;
                    g_settings_set_string(desktop, "color-scheme", "prefer-dark");
                    if (!answer_becomes(true)) return 4;
                    return 0;
                }),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(DarkTheme, WithoutABusOrGnomeTheKeptAnswerIsLight) {
    EXPECT_EXIT(run_case([](const TempFolder& folder) {
                    no_desktop(folder);
                    run_default_loop();
                    watch_on_loop();
                    return answer();
                }),
                ::testing::ExitedWithCode(light), "");
}

}  // namespace
}  // namespace murla::platform
