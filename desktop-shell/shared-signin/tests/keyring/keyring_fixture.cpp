/*
 * Seeds, reads and clears Secret Service items for the keyring tests by two routes. The
 * secret-tool helpers build a shell command from quoted attribute words and pipe the secret in or
 * out, while the libsecret helpers open a connection, search by attributes and work through the
 * items found. Failures inside libsecret calls are not reported separately: they surface as an
 * empty list, an empty path or false. Locking the default collection affects the whole session's
 * daemon, so a test that does it has to put an unlocked one back before it searches again.
 */
#include "keyring_fixture.hpp"

#include <libsecret/secret.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

#include "handles.hpp"

namespace signin_test {

namespace {

using signin::ErrorPtr;
using signin::GlibMemory;
using signin::Object;
using signin::Owned;
using signin::out_arg;
using Table = Owned<GHashTable, &g_hash_table_unref>;

// Owns a list of SecretItem references.
struct ItemList {
  GList* list = nullptr;
  ItemList() = default;
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ~ItemList() { g_list_free_full(list, g_object_unref); }
};

// Makes one shell word of any text. Inside single quotes the shell leaves everything alone but the
// quote itself, so each one closes the word, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// Each word brings its own leading space, so the result can follow the command directly: service=a
// gives " 'service' 'a'".
std::string attribute_words(const Attributes& attributes) {
  std::string words;
  for (const auto& [k, v] : attributes) {
    words.push_back(' ');
    words += quoted(k);
    words.push_back(' ');
    words += quoted(v);
  }
  return words;
}

// A fresh connection each time: libsecret's shared one would outlive a restarted daemon.
Object<SecretService> service() {
  ErrorPtr error;
  return Object<SecretService>(
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, out_arg(error)));
}

Table table(const Attributes& attributes) {
  // The table frees its keys and values with g_free, so it must be given copies and not the map's
  // own buffers.
  Table t(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  for (const auto& [k, v] : attributes) g_hash_table_insert(t.get(), g_strdup(k.c_str()), g_strdup(v.c_str()));
  return t;
}

// Without SEARCH_ALL libsecret returns just the first match, and without LOAD_SECRETS the items
// would carry no secret. On failure the list stays null, which callers walk as no items.
void search(SecretService* s, const Attributes& attributes, ItemList& found) {
  const Table t = table(attributes);
  ErrorPtr error;
  found.list = secret_service_search_sync(
      s, nullptr, t.get(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
      out_arg(error));
}

}  // namespace

bool secret_tool_store(const Attributes& attributes, const std::string& secret) {
  std::string command = "secret-tool store --label=seeded" + attribute_words(attributes);
  FILE* p = popen(command.c_str(), "w");
  if (p == nullptr) return false;
  // Written by length, so zero bytes in the secret get through. pclose then ends the input, which
  // secret-tool reads up to, and waits for its exit status.
  std::fwrite(secret.data(), 1, secret.size(), p);
  int status = pclose(p);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<std::string> secret_tool_lookup(const Attributes& attributes) {
  std::string command = "secret-tool lookup" + attribute_words(attributes);
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  int status = pclose(p);
  // A non-zero exit discards whatever was read, so no match and a failed run look the same to the
  // caller.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

std::vector<SeenItem> items_matching(const Attributes& attributes) {
  std::vector<SeenItem> seen;
  const Object<SecretService> s = service();
  if (!s) return seen;
  ItemList items;
  search(s.get(), attributes, items);
  for (GList* l = items.list; l != nullptr; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    SeenItem i;
    i.path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
    const GlibMemory<> label(secret_item_get_label(item));
    i.label = label ? label.get() : "";
    const Table attrs(secret_item_get_attributes(item));
    GHashTableIter it;
    gpointer k, v;
    g_hash_table_iter_init(&it, attrs.get());
    while (g_hash_table_iter_next(&it, &k, &v)) i.attributes[static_cast<char*>(k)] = static_cast<char*>(v);
    // An item whose secret could not be loaded is still listed, with secret and content type left
    // empty.
    if (const Owned<SecretValue, &secret_value_unref> value{secret_item_get_secret(item)}) {
      gsize length = 0;
      const gchar* bytes = secret_value_get(value.get(), &length);
      i.secret.assign(bytes, length);
      i.content_type = secret_value_get_content_type(value.get());
    }
    seen.push_back(std::move(i));
  }
  return seen;
}

void delete_items_matching(const Attributes& attributes) {
  const Object<SecretService> s = service();
  if (!s) return;
  ItemList items;
  search(s.get(), attributes, items);
  for (GList* l = items.list; l != nullptr; l = l->next) {
    // The result is ignored, so an item that can't be deleted doesn't stop the rest.
    secret_item_delete_sync(static_cast<SecretItem*>(l->data), nullptr, nullptr);
  }
}

std::string default_collection_path() {
  const Object<SecretService> s = service();
  if (!s) return "";
  std::string path;
  if (const Object<SecretCollection> c{secret_collection_for_alias_sync(s.get(), SECRET_COLLECTION_DEFAULT,
                                                                        SECRET_COLLECTION_NONE, nullptr, nullptr)}) {
    path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(c.get()));
  }
  return path;
}

bool lock_default_collection() {
  const Object<SecretService> s = service();
  if (!s) return false;
  bool locked = false;
  if (const Object<SecretCollection> c{secret_collection_for_alias_sync(s.get(), SECRET_COLLECTION_DEFAULT,
                                                                        SECRET_COLLECTION_NONE, nullptr, nullptr)}) {
    // A one-element list on the stack that borrows the collection; c keeps the reference, so the
    // list must not be freed.
    GList objects{c.get(), nullptr, nullptr};
    // The call returns how many objects were locked, so zero or an error counts as false.
    locked = secret_service_lock_sync(s.get(), &objects, nullptr, nullptr, nullptr) > 0;
  }
  return locked;
}

bool restart_keyring_unlocked() {
  // The sandbox unlocks the login collection with this password; a replacing daemon takes over the items.
  int status = std::system(
      "printf pw | gnome-keyring-daemon --replace --daemonize --unlock --components=secrets >/dev/null 2>&1 && "
      "gdbus wait --session --timeout 5 org.freedesktop.secrets");
  // The status is that of gdbus wait if the daemon started, so true means the bus name has an
  // owner again.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace signin_test
