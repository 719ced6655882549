// A small Secret Service for the faults that gnome-keyring does not show: it speaks the real D-Bus
// protocol on the session bus, offers only the "plain" session, holds at most one item, and its prompts
// never complete (a dismissed prompt is answered, but Completed is never sent).
//
//   signin_fake_secret_service --log FILE [--secret TEXT] [--locked] [--no-target]
//
// Prints "ready" once it owns org.freedesktop.secrets; appends each call it receives to FILE as
// "<Interface>.<Method> <object path>"; ends on SIGTERM or SIGINT.
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "handles.hpp"

namespace {

using Variant = signin::Owned<GVariant, &g_variant_unref>;

// GDBus checks incoming calls against this description and answers unknown methods or wrong
// argument types itself. The handlers can therefore unpack arguments without checking them, and a
// new method needs an entry here as well as a branch in on_call.
constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg direction="in" type="s"/><arg direction="in" type="v"/>
      <arg direction="out" type="v"/><arg direction="out" type="o"/>
    </method>
    <method name="SearchItems">
      <arg direction="in" type="a{ss}"/><arg direction="out" type="ao"/><arg direction="out" type="ao"/>
    </method>
    <method name="Unlock">
      <arg direction="in" type="ao"/><arg direction="out" type="ao"/><arg direction="out" type="o"/>
    </method>
    <method name="GetSecrets">
      <arg direction="in" type="ao"/><arg direction="in" type="o"/><arg direction="out" type="a{o(oayays)}"/>
    </method>
    <method name="ReadAlias">
      <arg direction="in" type="s"/><arg direction="out" type="o"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Item">
    <method name="Delete"><arg direction="out" type="o"/></method>
    <method name="GetSecret">
      <arg direction="in" type="o"/><arg direction="out" type="(oayays)"/>
    </method>
    <method name="SetSecret"><arg direction="in" type="(oayays)"/></method>
    <property name="Locked" type="b" access="read"/>
    <property name="Attributes" type="a{ss}" access="read"/>
    <property name="Label" type="s" access="read"/>
    <property name="Created" type="t" access="read"/>
    <property name="Modified" type="t" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt"><arg direction="in" type="s"/></method>
    <method name="Dismiss"/>
    <signal name="Completed"><arg type="b"/><arg type="v"/></signal>
  </interface>
  <interface name="org.freedesktop.Secret.Session">
    <method name="Close"/>
  </interface>
</node>)xml";

constexpr const char* kServicePath = "/org/freedesktop/secrets";
// This path is just named in answers; on_bus registers no object for it.
constexpr const char* kCollectionPath = "/org/freedesktop/secrets/collection/login";
constexpr const char* kItemPath = "/org/freedesktop/secrets/collection/login/1";
constexpr const char* kPromptPath = "/org/freedesktop/secrets/prompt/p1";
constexpr const char* kSessionPath = "/org/freedesktop/secrets/session/s1";

// Filled from the command line before the bus is joined; after that the callbacks merely read it.
struct State {
  std::string log_path;
  std::optional<std::string> secret;  // the one item's secret, if there is an item
  // A locked item moves to the second list of SearchItems and drops out of GetSecrets.
  bool locked = false;
  // When false, the item lacks the target attribute, so a query that names a target does not find
  // it.
  bool target = true;
  // Borrowed: main owns the loop and outlives the callbacks that quit it.
  GMainLoop* loop = nullptr;
};

// Global because the GLib callbacks here are registered without user data.
State state;

// Opens and closes the file for each call, so a line can be read by the time the caller gets its
// answer. Property reads do not pass through here and leave no line.
void log_call(const char* interface, const char* method, const char* path) {
  if (FILE* f = std::fopen(state.log_path.c_str(), "a")) {
    // Keeps what follows the last dot: org.freedesktop.Secret.Item with Delete is logged as
    // Item.Delete and the item's path.
    std::fprintf(f, "%s.%s %s\n", std::strrchr(interface, '.') + 1, method, path);
    std::fclose(f);
  }
}

GVariant* item_attributes() {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{ss}"));
  // Written out rather than taken from the library, so a lookup under other names finds nothing.
  g_variant_builder_add(&b, "{ss}", "service", "io.vandik.desktop.signin");
  g_variant_builder_add(&b, "{ss}", "username", "shared");
  if (state.target) g_variant_builder_add(&b, "{ss}", "target", "default");
  return g_variant_builder_end(&b);
}

// True when every queried attribute is one of the item's.
bool item_matches(GVariant* query) {
  // Without --secret there is no item, so no query can match.
  if (!state.secret) return false;
  const Variant attributes(item_attributes());
  GVariantIter it;
  const char* key;
  const char* value;
  // Starts true, so an empty query matches the item. With --no-target, a query for service and
  // username matches, and the same query with target added does not.
  bool all = true;
  g_variant_iter_init(&it, query);
  while (g_variant_iter_next(&it, "{&s&s}", &key, &value)) {
    const char* have = nullptr;
    // The lookup comes first: when the key is missing, the comparison is skipped and the null
    // pointer is never read.
    if (!g_variant_lookup(attributes.get(), key, "&s", &have) || std::strcmp(have, value) != 0) all = false;
  }
  return all;
}

GVariant* object_paths(bool one) {
  GVariantBuilder b;
  // The explicit type is needed because an empty array has no element to take its type from.
  g_variant_builder_init(&b, G_VARIANT_TYPE("ao"));
  if (one) g_variant_builder_add(&b, "o", kItemPath);
  return g_variant_builder_end(&b);
}

// Builds the four parts of a secret: session path, cipher parameters, value and content type. The
// parameters are an empty byte array, as the plain session encrypts nothing.
GVariant* secret_struct() {
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, state.secret->data(), state.secret->size(), 1);
  return g_variant_new("(o@ay@ays)", kSessionPath, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1), bytes,
                       "text/plain");
}

// Each branch must answer the invocation exactly once: the answer gives up our hold on it, and a
// call left unanswered keeps its caller waiting until a timeout.
void on_call(GDBusConnection*, const char*, const char* path, const char* interface, const char* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  // Logged before anything is decided, so a refused OpenSession shows up as well.
  log_call(interface, method, path);
  const std::string m = method;
  if (m == "OpenSession") {
    const char* algorithm = nullptr;
    g_variant_get_child(parameters, 0, "&s", &algorithm);
    // A client that first asks for an encrypted session gets NotSupported, which tells it to ask
    // again for the plain one.
    if (std::strcmp(algorithm, "plain") != 0) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                 "only the plain session is offered");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(vo)", g_variant_new_string(""), kSessionPath));
  } else if (m == "SearchItems") {
    // The child value comes with its own reference, which the owner releases.
    const Variant query(g_variant_get_child_value(parameters, 0));
    const bool found = item_matches(query.get());
    // The first list is for unlocked matches and the second for locked ones, so the item is in one
    // of them at most.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ao@ao)", object_paths(found && !state.locked), object_paths(found && state.locked)));
  } else if (m == "Unlock" || m == "Delete") {
    // Both need the user: a prompt that is never completed.
    if (m == "Unlock") {
      // An empty list with a prompt path says that nothing is unlocked yet and that the caller
      // must run the prompt.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@aoo)", object_paths(false), kPromptPath));
    } else {
      // The item stays in place: a later search still finds it, since the deletion would need the
      // prompt to complete.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kPromptPath));
    }
  } else if (m == "GetSecrets") {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{o(oayays)}"));
    // A locked or absent item is simply left out, so the caller gets an empty dictionary and no
    // error.
    if (state.secret && !state.locked) g_variant_builder_add(&b, "{o@(oayays)}", kItemPath, secret_struct());
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a{o(oayays)})", g_variant_builder_end(&b)));
  } else if (m == "GetSecret") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@(oayays))", secret_struct()));
  } else if (m == "ReadAlias") {
    // Whatever alias is asked for, the answer is the login collection.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kCollectionPath));
  } else {
    // Prompt, Dismiss, SetSecret, Close: answered, and nothing ever follows.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char* interface, const char* name,
                          GError**, gpointer) {
  const std::string n = name;
  // The service interface declares a single property, Collections, so the name needs no check
  // here. The session and prompt interfaces declare none, which leaves the item's properties for
  // the lines below.
  if (std::string(interface) == "org.freedesktop.Secret.Service") {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("ao"));
    g_variant_builder_add(&b, "o", kCollectionPath);
    return g_variant_builder_end(&b);
  }
  if (n == "Locked") return g_variant_new_boolean(state.locked);
  if (n == "Attributes") return item_attributes();
  if (n == "Label") return g_variant_new_string("seeded");
  return g_variant_new_uint64(0);  // Created, Modified
}

// No setter is given, as the declared properties are all read-only.
const GDBusInterfaceVTable kVTable = {on_call, on_get_property, nullptr, {}};

// Runs once the connection is up but before the name is requested, so a client that finds the name
// also finds the objects.
void on_bus(GDBusConnection* connection, const char*, gpointer) {
  // The parsed description may be released at the end of this function, because each registration
  // keeps its own reference to its interface.
  const signin::Owned<GDBusNodeInfo, &g_dbus_node_info_unref> info(g_dbus_node_info_new_for_xml(kIntrospection, nullptr));
  const std::pair<const char*, const char*> objects[] = {
      {kServicePath, "org.freedesktop.Secret.Service"}, {kItemPath, "org.freedesktop.Secret.Item"},
      {kPromptPath, "org.freedesktop.Secret.Prompt"}, {kSessionPath, "org.freedesktop.Secret.Session"}};
  for (const auto& [path, interface] : objects) {
    g_dbus_connection_register_object(connection, path, g_dbus_node_info_lookup_interface(info.get(), interface), &kVTable,
                                      nullptr, nullptr, nullptr);
  }
}

void on_name(GDBusConnection*, const char*, gpointer) {
  std::printf("ready\n");
  // Output to a pipe is buffered in blocks; without the flush, a parent waiting for the word would
  // not see it.
  std::fflush(stdout);
}

// Also called when the name could not be had at the start, for instance because a real keyring
// holds it. The process then ends without having printed ready.
void on_name_lost(GDBusConnection*, const char*, gpointer) {
  std::fprintf(stderr, "fake secret service: could not own org.freedesktop.secrets\n");
  g_main_loop_quit(state.loop);
}

// GLib delivers the signal through the main loop, not inside a signal handler, so quitting the
// loop from here is allowed.
gboolean on_signal(gpointer) {
  g_main_loop_quit(state.loop);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  // An option that takes a value must have one after it: a trailing --log falls through to the
  // usage text and exit code 2. An empty --secret still creates an item, unlike leaving the option
  // out.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--log" && i + 1 < argc) state.log_path = argv[++i];
    else if (a == "--secret" && i + 1 < argc) state.secret = argv[++i];
    else if (a == "--locked") state.locked = true;
    else if (a == "--no-target") state.target = false;
    else {
      std::fprintf(stderr, "usage: %s --log FILE [--secret TEXT] [--locked] [--no-target]\n", argv[0]);
      return 2;
    }
  }
  // The log is required, and this is checked before the bus is touched.
  if (state.log_path.empty()) return 2;
  const signin::Owned<GMainLoop, &g_main_loop_unref> loop(g_main_loop_new(nullptr, FALSE));
  state.loop = loop.get();
  g_unix_signal_add(SIGTERM, on_signal, nullptr);
  g_unix_signal_add(SIGINT, on_signal, nullptr);
  // Returns at once; the three callbacks run later from the main loop, which must therefore be
  // running for the name to be reported.
  const guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.secrets", G_BUS_NAME_OWNER_FLAGS_NONE, on_bus,
                                     on_name, on_name_lost, nullptr, nullptr);
  g_main_loop_run(state.loop);
  // Reached after a signal or a lost name; gives the name up before the loop is released.
  g_bus_unown_name(owner);
  return 0;
}
