// The shared record's keyring item on libsecret.
#include "shared_signin/store.hpp"

#include <libsecret/secret.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "handles.hpp"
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
  Object<GAsyncResult> result;
  static void on_ready(GObject*, GAsyncResult* result, gpointer self) {
    auto* call = static_cast<Call*>(self);
    call->result.reset(G_ASYNC_RESULT(g_object_ref(result)));
    call->done = true;
  }
};

using Value = Owned<SecretValue, &secret_value_unref>;

}  // namespace

// An entry's connection: a main context of its own, on which libsecret's asynchronous calls run while
// this thread iterates it up to the deadline. libsecret's blocking calls cannot be used: after a cancel
// they still wait in their own loop for the service to answer (a prompt that is dismissed but never
// completes holds them for ever), so a deadline could not end them.
struct KeyringSession {
  Owned<GMainContext, &g_main_context_unref> context{g_main_context_new()};
  Object<SecretService> service;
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
    if (!abandoned) return;
    (void)service.release();
    (void)context.release();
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
  explicit OnContext(Session& s) : context_(s.context.get()) { g_main_context_push_thread_default(context_); }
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
    const Owned<GSource, &g_source_unref> timer(g_timeout_source_new(static_cast<guint>(left.count())));
    g_source_set_callback(timer.get(), wake, nullptr, nullptr);
    g_source_attach(timer.get(), s.context.get());
    g_main_context_iteration(s.context.get(), TRUE);
    g_source_destroy(timer.get());
  }
  return true;
}

// How long a cancelled call may take to get its last messages out.
constexpr std::chrono::milliseconds kFlushGrace{250};

// The cancel of a prompt queues a Dismiss for the service; it must leave before we give up, or a caller
// that exits next leaves the keyring's dialog on the screen. Bounded: the bus may be the thing that hangs.
void flush(Session& s) {
  if (!s.service) return;
  auto call = std::make_unique<Call>();
  g_dbus_connection_flush(g_dbus_proxy_get_connection(G_DBUS_PROXY(s.service.get())), nullptr, &Call::on_ready,
                          call.get());
  if (!iterate_until(s, call->done, std::chrono::steady_clock::now() + kFlushGrace)) {
    (void)call.release();  // the unfinished flush still writes to it
  }
}

// Starts one call with `start(cancellable, callback, data)` and iterates the context until it is done or
// the deadline has passed. At the deadline the call is cancelled (a prompt is dismissed) and given up on.
// The result, or nothing when given up on (the session is then abandoned).
template <class Start>
Object<GAsyncResult> run(Session& s, Start start) {
  if (s.abandoned) return nullptr;
  OnContext on(s);
  Object<GCancellable> cancellable(g_cancellable_new());
  auto call = std::make_unique<Call>();
  start(cancellable.get(), &Call::on_ready, call.get());
  iterate_until(s, call->done, s.end);
  if (!call->done) {
    g_cancellable_cancel(cancellable.get());
    flush(s);
    // A cancelled bus call ends at once; take what is ready without waiting for anything more.
    for (int i = 0; i < 8 && !call->done && g_main_context_iteration(s.context.get(), FALSE); ++i) {
    }
  }
  if (!call->done) {
    s.abandoned = true;
    // They stay with the unfinished call.
    (void)call.release();
    (void)cancellable.release();
    return nullptr;
  }
  return std::move(call->result);
}

// The failure for `error`: a time-out when the call was cancelled at the deadline.
KeyringError failure(const ErrorPtr& error, KeyringErrorCode code = KeyringErrorCode::kFailed) {
  KeyringError result{code, error && error->message != nullptr ? error->message : "keyring failure"};
  if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) result.code = KeyringErrorCode::kTimedOut;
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
  const auto result = run(s, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    secret_service_search(s.service.get(), nullptr, attributes.table, SECRET_SEARCH_ALL, c, cb, data);
  });
  if (!result) return s.timed_out();
  ErrorPtr error;
  found.list = secret_service_search_finish(s.service.get(), result.get(), out_arg(error));
  if (error) return failure(error);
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
  const auto result = run(s, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    secret_service_unlock(s.service.get(), &objects, c, cb, data);
  });
  if (!result) return s.timed_out();
  Items unlocked;
  ErrorPtr error;
  const gint count = secret_service_unlock_finish(s.service.get(), result.get(), &unlocked.list, out_arg(error));
  if (error) return failure(error);
  if (count < 1) return KeyringError{KeyringErrorCode::kFailed, "the keyring stayed locked"};
  return std::nullopt;
}

// A secret may cross the bus only in the encrypted session.
std::optional<KeyringError> require_encrypted(const Session& s) {
  if (s.encrypted) return std::nullopt;
  return KeyringError{KeyringErrorCode::kFailed, "the keyring offers no encrypted session for secrets"};
}

Value value_of(const Secret& text) {
  return Value(secret_value_new(text.reveal().data(), static_cast<gssize>(text.size()), kContentType));
}

}  // namespace

KeyringNames keyring_names() { return KeyringNames{VANDIK_KEYRING_SERVICE, kUser}; }

std::variant<KeyringEntry, KeyringError> open_keyring_entry(const KeyringNames& names, std::chrono::milliseconds limit) {
  if (!has_session_bus_address()) {
    return KeyringError{KeyringErrorCode::kUnavailable, "no session bus: DBUS_SESSION_BUS_ADDRESS is not set"};
  }
  auto session = std::make_unique<Session>(std::chrono::steady_clock::now() + limit, limit);
  Session& s = *session;
  // A connection of its own (not libsecret's shared one), so that nothing is cached between calls.
  const auto result = run(s, [](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, c, cb, data);
  });
  if (!result) {
    KeyringError error = s.timed_out();
    (void)session.release();  // left with the unfinished call
    return error;
  }
  ErrorPtr error;
  s.service.reset(secret_service_open_finish(result.get(), out_arg(error)));
  if (!s.service) return failure(error, KeyringErrorCode::kUnavailable);
  const gchar* algorithms = secret_service_get_session_algorithms(s.service.get());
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
  const auto result = run(s, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    secret_item_load_secret(item, c, cb, data);
  });
  if (!result) return s.timed_out();
  ErrorPtr error;
  if (!secret_item_load_secret_finish(item, result.get(), out_arg(error))) return failure(error);
  const Value value(secret_item_get_secret(item));
  if (!value) return KeyringError{KeyringErrorCode::kFailed, "the keyring item has no secret"};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  // secret_value_get_text() would not check the encoding.
  std::string_view view(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
  if (!base::is_valid_utf8(view)) return KeyringError{KeyringErrorCode::kNotUtf8, "the keyring item's secret is not UTF-8 text"};
  return std::optional<Secret>(Secret(view));
}

KeyringStatus KeyringEntry::set_password(const Secret& text) {
  Session& s = *session_;
  if (auto refused = require_encrypted(s)) return *refused;
  Items items;
  if (auto error = search(s, names_, items)) return *error;
  if (items.size() > 1) return ambiguous(names_, items.size());
  const Value value = value_of(text);
  if (items.size() == 1) {
    auto* item = static_cast<SecretItem*>(items.list->data);
    if (auto failed = unlock(s, item, secret_item_get_locked(item))) return *failed;
    const auto result = run(s, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
      secret_item_set_secret(item, value.get(), c, cb, data);
    });
    if (!result) return s.timed_out();
    ErrorPtr error;
    if (!secret_item_set_secret_finish(item, result.get(), out_arg(error))) return failure(error);
    return std::monostate();
  }
  const auto found = run(s, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    secret_collection_for_alias(s.service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, c, cb, data);
  });
  if (!found) return s.timed_out();
  ErrorPtr error;
  Object<SecretCollection> collection(secret_collection_for_alias_finish(found.get(), out_arg(error)));
  if (!collection) {
    if (error) return failure(error);
    return KeyringError{KeyringErrorCode::kUnavailable, "the keyring has no default collection"};
  }
  KeyringStatus out = std::monostate();
  if (auto failed = unlock(s, collection.get(), secret_collection_get_locked(collection.get()))) {
    out = *failed;
  } else {
    Attributes attributes;
    attributes.set("service", names_.service);
    attributes.set("username", names_.user);
    attributes.set("target", kTarget);
    attributes.set("application", kApplication);
    const std::string label = names_.user + "@" + names_.service + ":" + kTarget + " (" + kClientNameAndVersion + ")";
    const auto created = run(s, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
      secret_item_create(collection.get(), nullptr, attributes.table, label.c_str(), value.get(),
                         SECRET_ITEM_CREATE_NONE, c, cb, data);
    });
    if (!created) {
      out = s.timed_out();
    } else {
      ErrorPtr create_error;
      const Object<SecretItem> item(secret_item_create_finish(created.get(), out_arg(create_error)));
      if (!item) out = failure(create_error);
    }
  }
  if (s.abandoned) (void)collection.release();  // the unfinished call still refers to it
  return out;
}

std::variant<bool, KeyringError> KeyringEntry::delete_credential() {
  Session& s = *session_;
  Items items;
  if (auto error = search(s, names_, items)) return *error;
  if (items.size() == 0) return false;
  if (items.size() > 1) return ambiguous(names_, items.size());
  auto* item = static_cast<SecretItem*>(items.list->data);
  const auto result = run(s, [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    secret_item_delete(item, c, cb, data);
  });
  if (!result) return s.timed_out();
  ErrorPtr error;
  if (!secret_item_delete_finish(item, result.get(), out_arg(error))) return failure(error);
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
