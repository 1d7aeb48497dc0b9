// A stand-in file manager for tests: owns org.freedesktop.FileManager1 on the session bus and
// appends every URI it is asked to show to the file named by its first argument, one a line.
// With "refuse" as its second argument it answers ShowItems with an error instead; with "silent",
// it takes the call and never answers.
// It writes "ready" to standard output once it owns the name, and runs until it is killed.

#include <cstdio>
#include <cstring>
#include <string>

#include <gio/gio.h>

namespace {

const char* introspection = R"(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startup_id" direction="in"/>
    </method>
    <method name="ShowFolders">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startup_id" direction="in"/>
    </method>
  </interface>
</node>)";

std::string record_path;
bool refuse = false;
bool silent = false;

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer) {
    if (silent) {
        // Kept, never answered: the caller waits until its own limit.
        g_object_ref(invocation);
        return;
    }
    if (refuse) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                   "the test file manager refuses");
        return;
    }
    GVariantIter* uris = nullptr;
    const gchar* startup = nullptr;
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    FILE* out = std::fopen(record_path.c_str(), "a");
    const gchar* uri = nullptr;
    while (g_variant_iter_next(uris, "&s", &uri)) {
        if (out) std::fprintf(out, "%s %s\n", method, uri);
    }
    if (out) std::fclose(out);
    g_variant_iter_free(uris);
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};

void on_bus(GDBusConnection* connection, const gchar*, gpointer) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable,
                                      nullptr, nullptr, nullptr);
    g_dbus_node_info_unref(node);
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
    std::puts("ready");
    std::fflush(stdout);
}

void on_lost(GDBusConnection*, const gchar*, gpointer) { std::exit(3); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    record_path = argv[1];
    refuse = argc > 2 && std::strcmp(argv[2], "refuse") == 0;
    silent = argc > 2 && std::strcmp(argv[2], "silent") == 0;
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_bus,
                   on_name, on_lost, nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, false);
    g_main_loop_run(loop);
    return 0;
}
