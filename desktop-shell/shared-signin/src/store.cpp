// The shared record's keyring item on libsecret.
#include "shared_signin/store.hpp"

#include <libsecret/secret.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "shared_signin/context.hpp"
#include "shared_signin/text.hpp"

namespace signin {

namespace {

constexpr const char* kUser = "shared";
// No target is ever named, so the keyring client's default target applies.
constexpr const char* kTarget = "default";
constexpr const char* kApplication = "vandik-signin";
constexpr const char* kClientNameAndVersion = "vandik-signin v0.1.0";
constexpr const char* kContentType = "text/plain";

// Cancels a keyring call that outlives its limit. libsecret's blocking calls spin a private main loop,
// so the cancel must come from another thread; g_cancellable_cancel() may be called from any.
class Deadline {
 public:
  Deadline(std::chrono::steady_clock::time_point end, std::chrono::milliseconds limit)
      : limit_(limit), cancellable_(g_cancellable_new()) {
    try {
      watchdog_ = std::thread([this, end] {
        std::unique_lock lock(mutex_);
        if (!wake_.wait_until(lock, end, [this] { return done_; })) {
          expired_ = true;
          g_cancellable_cancel(cancellable_);
        }
      });
    } catch (const std::system_error&) {
      // Without a thread there is no limit; the call still ends when the service answers or the bus goes.
    }
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
    g_object_unref(cancellable_);
  }

  GCancellable* cancellable() const { return cancellable_; }

  // The failure for `error` (which it frees), told as a time-out when the limit has cancelled the call.
  KeyringError failure(GError* error, KeyringErrorCode code = KeyringErrorCode::kFailed) {
    bool expired;
    {
      std::lock_guard lock(mutex_);
      expired = expired_;
    }
    KeyringError result{code, error != nullptr && error->message != nullptr ? error->message : "keyring failure"};
    if (expired || (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))) {
      result = KeyringError{KeyringErrorCode::kTimedOut,
                            "the keyring did not answer within " + std::to_string(limit_.count()) + " ms"};
    }
    if (error != nullptr) g_error_free(error);
    return result;
  }

 private:
  std::chrono::milliseconds limit_;
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool expired_ = false;
  std::thread watchdog_;
};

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

// The matching items: first those with our target, else any with the service and user alone.
bool search(SecretService* service, const KeyringNames& names, Deadline& deadline, Items& found,
            std::optional<KeyringError>& error) {
  Attributes with_target;
  with_target.set("target", kTarget);
  with_target.set("service", names.service);
  with_target.set("username", names.user);
  GError* gerror = nullptr;
  found.list = secret_service_search_sync(service, nullptr, with_target.table, SECRET_SEARCH_ALL,
                                          deadline.cancellable(), &gerror);
  if (gerror != nullptr) {
    error = deadline.failure(gerror);
    return false;
  }
  if (found.list != nullptr) return true;
  Attributes any_target;
  any_target.set("service", names.service);
  any_target.set("username", names.user);
  found.list = secret_service_search_sync(service, nullptr, any_target.table, SECRET_SEARCH_ALL,
                                          deadline.cancellable(), &gerror);
  if (gerror != nullptr) {
    error = deadline.failure(gerror);
    return false;
  }
  return true;
}

// Unlocks a locked item or collection; may need a prompt, which the deadline bounds.
std::optional<KeyringError> unlock(SecretService* service, gpointer object, bool locked, Deadline& deadline) {
  if (!locked) return std::nullopt;
  GList objects{object, nullptr, nullptr};
  GList* unlocked = nullptr;
  GError* gerror = nullptr;
  gint count = secret_service_unlock_sync(service, &objects, deadline.cancellable(), &unlocked, &gerror);
  g_list_free_full(unlocked, g_object_unref);
  if (gerror != nullptr) return deadline.failure(gerror);
  if (count < 1) return KeyringError{KeyringErrorCode::kFailed, "the keyring stayed locked"};
  return std::nullopt;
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
  const auto end = std::chrono::steady_clock::now() + limit;
  Deadline deadline(end, limit);
  GError* gerror = nullptr;
  // A connection of its own (not libsecret's shared one), so that nothing is cached between calls.
  SecretService* service =
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), &gerror);
  if (service == nullptr) return deadline.failure(gerror, KeyringErrorCode::kUnavailable);
  return KeyringEntry(names, end, limit, service);
}

KeyringEntry::KeyringEntry(KeyringEntry&& other) noexcept
    : names_(std::move(other.names_)), end_(other.end_), limit_(other.limit_), service_(other.service_) {
  other.service_ = nullptr;
}

KeyringEntry::~KeyringEntry() {
  if (service_ != nullptr) g_object_unref(service_);
}

std::variant<std::optional<Secret>, KeyringError> KeyringEntry::get_password() {
  auto* service = static_cast<SecretService*>(service_);
  Deadline deadline(end_, limit_);
  Items items;
  std::optional<KeyringError> error;
  if (!search(service, names_, deadline, items, error)) return *error;
  if (items.size() == 0) return std::optional<Secret>();
  if (items.size() > 1) return ambiguous(names_, items.size());
  auto* item = static_cast<SecretItem*>(items.list->data);
  if (auto failed = unlock(service, item, secret_item_get_locked(item), deadline)) return *failed;
  GError* gerror = nullptr;
  if (!secret_item_load_secret_sync(item, deadline.cancellable(), &gerror)) return deadline.failure(gerror);
  SecretValue* value = secret_item_get_secret(item);
  if (value == nullptr) return KeyringError{KeyringErrorCode::kFailed, "the keyring item has no secret"};
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  // secret_value_get_text() would not check the encoding.
  std::string_view view(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
  std::variant<std::optional<Secret>, KeyringError> result =
      is_valid_utf8(view) ? std::variant<std::optional<Secret>, KeyringError>(std::optional<Secret>(Secret(std::string(view))))
                          : KeyringError{KeyringErrorCode::kNotUtf8, "the keyring item's secret is not UTF-8 text"};
  secret_value_unref(value);
  return result;
}

KeyringStatus KeyringEntry::set_password(const Secret& text) {
  auto* service = static_cast<SecretService*>(service_);
  Deadline deadline(end_, limit_);
  Items items;
  std::optional<KeyringError> error;
  if (!search(service, names_, deadline, items, error)) return *error;
  if (items.size() > 1) return ambiguous(names_, items.size());
  Value value(text);
  GError* gerror = nullptr;
  if (items.size() == 1) {
    auto* item = static_cast<SecretItem*>(items.list->data);
    if (auto failed = unlock(service, item, secret_item_get_locked(item), deadline)) return *failed;
    if (!secret_item_set_secret_sync(item, value.value, deadline.cancellable(), &gerror)) return deadline.failure(gerror);
    return std::monostate();
  }
  SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                  SECRET_COLLECTION_NONE, deadline.cancellable(), &gerror);
  if (collection == nullptr) {
    if (gerror != nullptr) return deadline.failure(gerror);
    return KeyringError{KeyringErrorCode::kUnavailable, "the keyring has no default collection"};
  }
  KeyringStatus result = std::monostate();
  if (auto failed = unlock(service, collection, secret_collection_get_locked(collection), deadline)) {
    result = *failed;
  } else {
    Attributes attributes;
    attributes.set("service", names_.service);
    attributes.set("username", names_.user);
    attributes.set("target", kTarget);
    attributes.set("application", kApplication);
    const std::string label = names_.user + "@" + names_.service + ":" + kTarget + " (" + kClientNameAndVersion + ")";
    SecretItem* item = secret_item_create_sync(collection, nullptr, attributes.table, label.c_str(), value.value,
                                               SECRET_ITEM_CREATE_NONE, deadline.cancellable(), &gerror);
    if (item == nullptr) result = deadline.failure(gerror);
    else g_object_unref(item);
  }
  g_object_unref(collection);
  return result;
}

std::variant<bool, KeyringError> KeyringEntry::delete_credential() {
  auto* service = static_cast<SecretService*>(service_);
  Deadline deadline(end_, limit_);
  Items items;
  std::optional<KeyringError> error;
  if (!search(service, names_, deadline, items, error)) return *error;
  if (items.size() == 0) return false;
  if (items.size() > 1) return ambiguous(names_, items.size());
  GError* gerror = nullptr;
  if (!secret_item_delete_sync(static_cast<SecretItem*>(items.list->data), deadline.cancellable(), &gerror)) {
    return deadline.failure(gerror);
  }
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
