// The shared record's keyring item on libsecret.
#include "shared_signin/store.hpp"

#include <libsecret/secret.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "shared_signin/context.hpp"
#include "vandik_base/text.hpp"

namespace signin {

namespace {

constexpr const char* kUser = "shared";
// No target is ever named, so the keyring client's default target applies.
constexpr const char* kTarget = "default";
constexpr const char* kApplication = "vandik-signin";
constexpr const char* kClientNameAndVersion = "vandik-signin v0.1.0";
constexpr const char* kContentType = "text/plain";

// The only session in which secrets cross the bus encrypted; libsecret falls back to "plain" when a
// service offers nothing else, and then the record would travel in clear.
constexpr const char* kEncryptedSession = "dh-ietf1024-sha256-aes128-cbc-pkcs7";

// One asynchronous libsecret call. Heap-allocated: when the deadline gives up on a call, the call is left
// behind with its context, and its callback must still have somewhere to write.
struct Call {
  bool done = false;
  GAsyncResult* result = nullptr;
  static void on_ready(GObject*, GAsyncResult* result, gpointer self) {
    auto* call = static_cast<Call*>(self);
    call->result = G_ASYNC_RESULT(g_object_ref(result));
    call->done = true;
  }
};

}  // namespace

// An entry's connection: a main context of its own, on which libsecret's asynchronous calls run while
// this thread iterates it up to the deadline. libsecret's blocking calls cannot be used: after a cancel
// they still wait in their own loop for the service to answer (a prompt that is dismissed but never
// completes holds them for ever), so a deadline could not end them.
struct KeyringSession {
  GMainContext* context = g_main_context_new();
  SecretService* service = nullptr;
  std::chrono::steady_clock::time_point end;
  std::chrono::milliseconds limit;
  bool encrypted = false;
  // Set once a call was given up on: its context, cancellable and objects are then left as they are,
  // since the unfinished call still refers to them.
  bool abandoned = false;

  KeyringSession(std::chrono::steady_clock::time_point end_, std::chrono::milliseconds limit_)
      : end(end_), limit(limit_) {}
  KeyringSession(const KeyringSession&) = delete;
  KeyringSession& operator=(const KeyringSession&) = delete;
  ~KeyringSession() {
    if (abandoned) return;
    if (service != nullptr) g_object_unref(service);
    g_main_context_unref(context);
  }

  KeyringError timed_out() const {
    return KeyringError{KeyringErrorCode::kTimedOut,
                        "the keyring did not answer within " + std::to_string(limit.count()) + " ms"};
  }
};

namespace {

using Session = KeyringSession;

// Makes the session's context the thread's default while libsecret calls start and run.
class OnContext {
 public:
  explicit OnContext(Session& s) : context_(s.context) { g_main_context_push_thread_default(context_); }
  OnContext(const OnContext&) = delete;
  OnContext& operator=(const OnContext&) = delete;
  ~OnContext() { g_main_context_pop_thread_default(context_); }

 private:
  GMainContext* context_;
};

gboolean wake(gpointer) { return G_SOURCE_REMOVE; }

// Iterates the context until `done` or `end`; false at `end`.
bool iterate_until(Session& s, const bool& done, std::chrono::steady_clock::time_point end) {
  while (!done) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    GSource* timer = g_timeout_source_new(static_cast<guint>(left.count()));
    g_source_set_callback(timer, wake, nullptr, nullptr);
    g_source_attach(timer, s.context);
    g_main_context_iteration(s.context, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
  }
  return true;
}

// How long a cancelled call may take to get its last messages out.
constexpr std::chrono::milliseconds kFlushGrace{250};

// The cancel of a prompt queues a Dismiss for the service; it must leave before we give up, or a caller
// that exits next leaves the keyring's dialog on the screen. Bounded: the bus may be the thing that hangs.
void flush(Session& s) {
  if (s.service == nullptr) return;
  auto* call = new Call();
  g_dbus_connection_flush(g_dbus_proxy_get_connection(G_DBUS_PROXY(s.service)), nullptr, &Call::on_ready, call);
  if (!iterate_until(s, call->done, std::chrono::steady_clock::now() + kFlushGrace)) return;  // `call` stays
  g_object_unref(call->result);
  delete call;
}

// Starts one call with `start(cancellable, callback, data)` and iterates the context until it is done or
// the deadline has passed. At the deadline the call is cancelled (a prompt is dismissed) and given up on.
// The result, or nothing when given up on (the session is then abandoned).
template <class Start>
GAsyncResult* run(Session& s, Start start) {
  if (s.abandoned) return nullptr;
  OnContext on(s);
  GCancellable* cancellable = g_cancellable_new();
  auto* call = new Call();
  start(cancellable, &Call::on_ready, call);
  iterate_until(s, call->done, s.end);
  if (!call->done) {
    g_cancellable_cancel(cancellable);
    flush(s);
    // A cancelled bus call ends at once; take what is ready without waiting for anything more.
    for (int i = 0; i < 8 && !call->done && g_main_context_iteration(s.context, FALSE); ++i) {
    }
  }
  if (!call->done) {
    s.abandoned = true;  // `call` and `cancellable` stay with the unfinished call
    return nullptr;
  }
  g_object_unref(cancellable);
  GAsyncResult* result = call->result;
  delete call;
  return result;
}

// Owns a GAsyncResult reference.
struct Result {
  GAsyncResult* value;
  explicit Result(GAsyncResult* r) : value(r) {}
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result() {
    if (value != nullptr) g_object_unref(value);
  }
};

// The failure for `error` (which it frees): a time-out when the call was cancelled at the deadline.
KeyringError failure(GError* error, KeyringErrorCode code = KeyringErrorCode::kFailed) {
  KeyringError result{code, error != nullptr && error->message != nullptr ? error->message : "keyring failure"};
  if (error != nullptr) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) result.code = KeyringErrorCode::kTimedOut;
    g_error_free(error);
  }
  return result;
}

// GDBus would otherwise find no address, autolaunch a session bus for the display, and the bus would
// activate a keyring daemon (which asks for a new password); both outlive us. The same places GDBus looks.
bool has_session_bus_address() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  const std::string bus = std::string(runtime) + "/bus";
  struct stat st {};
  return stat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid();
}

// Owns a GHashTable of borrowed strings.
struct Attributes {
  GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
  Attributes() = default;
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  ~Attributes() { g_hash_table_unref(table); }
  void set(const char* key, const std::string& value) { g_hash_table_insert(table, (gpointer)key, (gpointer)value.c_str()); }
  void set(const char* key, const char* value) { g_hash_table_insert(table, (gpointer)key, (gpointer)value); }
};

// Owns a list of SecretItem references.
struct Items {
  GList* list = nullptr;
  Items() = default;
  Items(const Items&) = delete;
  Items& operator=(const Items&) = delete;
  ~Items() { g_list_free_full(list, g_object_unref); }
  guint size() const { return g_list_length(list); }
};

KeyringError ambiguous(const KeyringNames& names, guint count) {
  return KeyringError{KeyringErrorCode::kAmbiguous, std::to_string(count) + " keyring items match " + names.user +
                                                        "@" + names.service + ": expected one"};
}

// One search through the service: every item with these attributes, locked or not, secrets not loaded.
std::optional<KeyringError> search_once(Session& s, Attributes& attributes, Items& found) {
  GAsyncResult* r = run(s, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    secret_service_search(s.service, nullptr, attributes.table, SECRET_SEARCH_ALL, c, cb, data);
  });
  if (r == nullptr) return s.timed_out();
  Result result(r);
  GError* gerror = nullptr;
  found.list = secret_service_search_finish(s.service, result.value, &gerror);
  if (gerror != nullptr) return failure(gerror);
  return std::nullopt;
}

// The matching items: first those with our target, else any with the service and user alone.
std::optional<KeyringError> search(Session& s, const KeyringNames& names, Items& found) {
  Attributes with_target;
  with_target.set("target", kTarget);
  with_target.set("service", names.service);
  with_target.set("username", names.user);
  if (auto error = search_once(s, with_target, found)) return error;
  if (found.list != nullptr) return std::nullopt;
  Attributes any_target;
  any_target.set("service", names.service);
  any_target.set("username", names.user);
  return search_once(s, any_target, found);
}

// Unlocks a locked item or collection; may need a prompt, which the deadline bounds.
std::optional<KeyringError> unlock(Session& s, gpointer object, bool locked) {
  if (!locked) return std::nullopt;
  GList objects{object, nullptr, nullptr};
  GAsyncResult* r = run(s, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    secret_service_unlock(s.service, &objects, c, cb, data);
  });
  if (r == nullptr) return s.timed_out();
  Result result(r);
  GList* unlocked = nullptr;
  GError* gerror = nullptr;
  const gint count = secret_service_unlock_finish(s.service, result.value, &unlocked, &gerror);
  g_list_free_full(unlocked, g_object_unref);
  if (gerror != nullptr) return failure(gerror);
  if (count < 1) return KeyringError{KeyringErrorCode::kFailed, "the keyring stayed locked"};
  return std::nullopt;
}

// A secret may cross the bus only in the encrypted session.
std::optional<KeyringError> require_encrypted(const Session& s) {
  if (s.encrypted) return std::nullopt;
  return KeyringError{KeyringErrorCode::kFailed, "the keyring offers no encrypted session for secrets"};
}

struct Value {
  SecretValue* value;
  explicit Value(const Secret& text) : value(secret_value_new(text.reveal().data(), static_cast<gssize>(text.size()), kContentType)) {}
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  ~Value() { secret_value_unref(value); }
};

}  // namespace

KeyringNames keyring_names() { return KeyringNames{VANDIK_KEYRING_SERVICE, kUser}; }

std::variant<KeyringEntry, KeyringError> open_keyring_entry(const KeyringNames& names, std::chrono::milliseconds limit) {
  if (!has_session_bus_address()) {
    return KeyringError{KeyringErrorCode::kUnavailable, "no session bus: DBUS_SESSION_BUS_ADDRESS is not set"};
  }
  auto session = std::make_unique<Session>(std::chrono::steady_clock::now() + limit, limit);
  Session& s = *session;
  // A connection of its own (not libsecret's shared one), so that nothing is cached between calls.
  GAsyncResult* r = run(s, [](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, c, cb, data);
  });
  if (r == nullptr) {
    KeyringError error = s.timed_out();
    session.release();  // left with the unfinished call
    return error;
  }
  Result result(r);
  GError* gerror = nullptr;
  s.service = secret_service_open_finish(result.value, &gerror);
  if (s.service == nullptr) return failure(gerror, KeyringErrorCode::kUnavailable);
  const gchar* algorithms = secret_service_get_session_algorithms(s.service);
  s.encrypted = algorithms != nullptr && std::strcmp(algorithms, kEncryptedSession) == 0;
  return KeyringEntry(names, session.release());
}

KeyringEntry::KeyringEntry(KeyringEntry&& other) noexcept
    : names_(std::move(other.names_)), session_(other.session_) {
  other.session_ = nullptr;
}

KeyringEntry::~KeyringEntry() {
  if (session_ == nullptr) return;
  if (session_->abandoned) return;  // the unfinished call still refers to it
  delete session_;
}

std::variant<std::optional<Secret>, KeyringError> KeyringEntry::get_password() {
  Session& s = *session_;
  Items items;
  if (auto error = search(s, names_, items)) return *error;
  if (items.size() == 0) return std::optional<Secret>();
  if (items.size() > 1) return ambiguous(names_, items.size());
  auto* item = static_cast<SecretItem*>(items.list->data);
  if (auto failed = unlock(s, item, secret_item_get_locked(item))) return *failed;
  if (auto refused = require_encrypted(s)) return *refused;
  GAsyncResult* r = run(s, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    secret_item_load_secret(item, c, cb, data);
  });
  if (r == nullptr) return s.timed_out();
  Result result(r);
  GError* gerror = nullptr;
  if (!secret_item_load_secret_finish(item, result.value, &gerror)) return failure(gerror);
  SecretValue* value = secret_item_get_secret(item);
  if (value == nullptr) return KeyringError{KeyringErrorCode::kFailed, "the keyring item has no secret"};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  // secret_value_get_text() would not check the encoding.
  std::string_view view(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
  std::variant<std::optional<Secret>, KeyringError> out =
      base::is_valid_utf8(view) ? std::variant<std::optional<Secret>, KeyringError>(std::optional<Secret>(Secret(view)))
                          : KeyringError{KeyringErrorCode::kNotUtf8, "the keyring item's secret is not UTF-8 text"};
  secret_value_unref(value);
  return out;
}

KeyringStatus KeyringEntry::set_password(const Secret& text) {
  Session& s = *session_;
  if (auto refused = require_encrypted(s)) return *refused;
  Items items;
  if (auto error = search(s, names_, items)) return *error;
  if (items.size() > 1) return ambiguous(names_, items.size());
  Value value(text);
  GError* gerror = nullptr;
  if (items.size() == 1) {
    auto* item = static_cast<SecretItem*>(items.list->data);
    if (auto failed = unlock(s, item, secret_item_get_locked(item))) return *failed;
    GAsyncResult* r = run(s, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
      secret_item_set_secret(item, value.value, c, cb, data);
    });
    if (r == nullptr) return s.timed_out();
    Result result(r);
    if (!secret_item_set_secret_finish(item, result.value, &gerror)) return failure(gerror);
    return std::monostate();
  }
  GAsyncResult* r = run(s, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    secret_collection_for_alias(s.service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, c, cb, data);
  });
  if (r == nullptr) return s.timed_out();
  SecretCollection* collection = nullptr;
  {
    Result result(r);
    collection = secret_collection_for_alias_finish(result.value, &gerror);
  }
  if (collection == nullptr) {
    if (gerror != nullptr) return failure(gerror);
    return KeyringError{KeyringErrorCode::kUnavailable, "the keyring has no default collection"};
  }
  KeyringStatus out = std::monostate();
  if (auto failed = unlock(s, collection, secret_collection_get_locked(collection))) {
    out = *failed;
  } else {
    Attributes attributes;
    attributes.set("service", names_.service);
    attributes.set("username", names_.user);
    attributes.set("target", kTarget);
    attributes.set("application", kApplication);
    const std::string label = names_.user + "@" + names_.service + ":" + kTarget + " (" + kClientNameAndVersion + ")";
    GAsyncResult* created = run(s, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
      secret_item_create(collection, nullptr, attributes.table, label.c_str(), value.value, SECRET_ITEM_CREATE_NONE,
                         c, cb, data);
    });
    if (created == nullptr) {
      out = s.timed_out();
    } else {
      Result result(created);
      SecretItem* item = secret_item_create_finish(result.value, &gerror);
      if (item == nullptr) out = failure(gerror);
      else g_object_unref(item);
    }
  }
  if (!s.abandoned) g_object_unref(collection);
  return out;
}

std::variant<bool, KeyringError> KeyringEntry::delete_credential() {
  Session& s = *session_;
  Items items;
  if (auto error = search(s, names_, items)) return *error;
  if (items.size() == 0) return false;
  if (items.size() > 1) return ambiguous(names_, items.size());
  auto* item = static_cast<SecretItem*>(items.list->data);
  GAsyncResult* r = run(s, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    secret_item_delete(item, c, cb, data);
  });
  if (r == nullptr) return s.timed_out();
  Result result(r);
  GError* gerror = nullptr;
  if (!secret_item_delete_finish(item, result.value, &gerror)) return failure(gerror);
  return true;
}

KeyringStatus store_shared_record(const KeyringNames& names, const Secret& record_text, std::chrono::milliseconds limit) {
  auto entry = open_keyring_entry(names, limit);
  if (auto* error = std::get_if<KeyringError>(&entry)) return *error;
  return std::get<KeyringEntry>(entry).set_password(record_text);
}

KeyringStatus delete_shared_record(const KeyringNames& names, std::chrono::milliseconds limit) {
  auto entry = open_keyring_entry(names, limit);
  if (auto* error = std::get_if<KeyringError>(&entry)) return *error;
  auto deleted = std::get<KeyringEntry>(entry).delete_credential();
  if (auto* error = std::get_if<KeyringError>(&deleted)) return *error;
  return std::monostate();
}

std::variant<std::optional<SharedRecord>, KeyringError> load_shared_record(const KeyringNames& names,
                                                                           std::chrono::milliseconds limit) {
  std::optional<Secret> text;
  {
    auto entry = open_keyring_entry(names, limit);
    if (auto* error = std::get_if<KeyringError>(&entry)) return *error;
    auto password = std::get<KeyringEntry>(entry).get_password();
    if (auto* error = std::get_if<KeyringError>(&password)) return *error;
    text = std::move(std::get<std::optional<Secret>>(password));
  }  // the entry is dropped before the text is read
  if (!text) return std::optional<SharedRecord>();
  return parse_shared_record(text->reveal());
}

std::variant<std::optional<SharedRecord>, KeyringError> load_shared_record(const SigninContext& context) {
  return load_shared_record(context.names);
}

}  // namespace signin
