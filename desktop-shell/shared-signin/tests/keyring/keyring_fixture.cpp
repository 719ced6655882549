#include "keyring_fixture.hpp"

#include <libsecret/secret.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace signin_test {

namespace {

std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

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
SecretService* service() {
  GError* error = nullptr;
  SecretService* s = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (error != nullptr) g_error_free(error);
  return s;
}

GHashTable* table(const Attributes& attributes) {
  GHashTable* t = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  for (const auto& [k, v] : attributes) g_hash_table_insert(t, g_strdup(k.c_str()), g_strdup(v.c_str()));
  return t;
}

GList* search(SecretService* s, const Attributes& attributes) {
  GHashTable* t = table(attributes);
  GError* error = nullptr;
  GList* items = secret_service_search_sync(
      s, nullptr, t, static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
      nullptr, &error);
  if (error != nullptr) g_error_free(error);
  g_hash_table_unref(t);
  return items;
}

}  // namespace

bool secret_tool_store(const Attributes& attributes, const std::string& secret) {
  std::string command = "secret-tool store --label=seeded" + attribute_words(attributes);
  FILE* p = popen(command.c_str(), "w");
  if (p == nullptr) return false;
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
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

std::vector<SeenItem> items_matching(const Attributes& attributes) {
  std::vector<SeenItem> seen;
  SecretService* s = service();
  if (s == nullptr) return seen;
  GList* items = search(s, attributes);
  for (GList* l = items; l != nullptr; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    SeenItem i;
    i.path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
    gchar* label = secret_item_get_label(item);
    i.label = label != nullptr ? label : "";
    g_free(label);
    GHashTable* attrs = secret_item_get_attributes(item);
    GHashTableIter it;
    gpointer k, v;
    g_hash_table_iter_init(&it, attrs);
    while (g_hash_table_iter_next(&it, &k, &v)) i.attributes[static_cast<char*>(k)] = static_cast<char*>(v);
    g_hash_table_unref(attrs);
    if (SecretValue* value = secret_item_get_secret(item)) {
      gsize length = 0;
      const gchar* bytes = secret_value_get(value, &length);
      i.secret.assign(bytes, length);
      i.content_type = secret_value_get_content_type(value);
      secret_value_unref(value);
    }
    seen.push_back(std::move(i));
  }
  g_list_free_full(items, g_object_unref);
  g_object_unref(s);
  return seen;
}

void delete_items_matching(const Attributes& attributes) {
  SecretService* s = service();
  if (s == nullptr) return;
  GList* items = search(s, attributes);
  for (GList* l = items; l != nullptr; l = l->next) {
    secret_item_delete_sync(static_cast<SecretItem*>(l->data), nullptr, nullptr);
  }
  g_list_free_full(items, g_object_unref);
  g_object_unref(s);
}

std::string default_collection_path() {
  SecretService* s = service();
  if (s == nullptr) return "";
  std::string path;
  if (SecretCollection* c = secret_collection_for_alias_sync(s, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                                             nullptr, nullptr)) {
    path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(c));
    g_object_unref(c);
  }
  g_object_unref(s);
  return path;
}

bool lock_default_collection() {
  SecretService* s = service();
  if (s == nullptr) return false;
  bool locked = false;
  if (SecretCollection* c = secret_collection_for_alias_sync(s, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                                             nullptr, nullptr)) {
    GList objects{c, nullptr, nullptr};
    locked = secret_service_lock_sync(s, &objects, nullptr, nullptr, nullptr) > 0;
    g_object_unref(c);
  }
  g_object_unref(s);
  return locked;
}

bool restart_keyring_unlocked() {
  // The sandbox unlocks the login collection with this password; a replacing daemon takes over the items.
  int status = std::system(
      "printf pw | gnome-keyring-daemon --replace --daemonize --unlock --components=secrets >/dev/null 2>&1 && "
      "gdbus wait --session --timeout 5 org.freedesktop.secrets");
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace signin_test
