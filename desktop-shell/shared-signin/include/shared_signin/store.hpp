#pragma once
// The shared record's one item in the desktop keyring (Secret Service on the session bus).
// Its attributes, label and content type are a contract with the other shells of the family.

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include "shared_signin/record.hpp"
#include "shared_signin/secret.hpp"

namespace signin {

struct SigninContext;
struct KeyringSession;

// The address of the item: the same in every shell of the family.
struct KeyringNames {
  std::string service;
  std::string user;
};

enum class KeyringErrorCode {
  kUnavailable,  // no bus, no Secret Service, no default collection
  kTimedOut,     // no answer within the limit (a prompt nobody answers, a bus that hangs)
  kAmbiguous,    // more than one item matches
  kNotUtf8,      // the secret is not UTF-8 text
  kFailed,       // any other failure of the Secret Service (locked and not unlocked, refused, ...)
};

struct KeyringError {
  KeyringErrorCode code;
  std::string message;  // the keyring client's text; never carries the secret
};

// Success, or the failure.
using KeyringStatus = std::variant<std::monostate, KeyringError>;

// Each keyring operation (opening the entry and its calls) ends within this time, whatever the Secret
// Service does.
inline constexpr std::chrono::milliseconds kKeyringTimeLimit{5000};

// A fresh pair: the compiled-in service name and the user "shared". Any thread.
KeyringNames keyring_names();

// An open handle on the item of (service, user): a connection of its own to the Secret Service.
// Owned by the caller and dropped after use; one thread at a time. Its calls block, and all of them end
// within the limit given when it was opened, counted from the opening.
class KeyringEntry {
 public:
  KeyringEntry(KeyringEntry&& other) noexcept;
  KeyringEntry& operator=(KeyringEntry&&) = delete;
  KeyringEntry(const KeyringEntry&) = delete;
  KeyringEntry& operator=(const KeyringEntry&) = delete;
  ~KeyringEntry();

  // The secret as UTF-8 text; nothing when no item matches.
  std::variant<std::optional<Secret>, KeyringError> get_password();
  // Replaces the secret of the one matching item, or creates the item in the default collection.
  KeyringStatus set_password(const Secret& text);
  // Deletes the one matching item; false when none matched.
  std::variant<bool, KeyringError> delete_credential();

 private:
  friend std::variant<KeyringEntry, KeyringError> open_keyring_entry(const KeyringNames&, std::chrono::milliseconds);
  KeyringEntry(KeyringNames names, KeyringSession* session) : names_(std::move(names)), session_(session) {}
  KeyringNames names_;
  KeyringSession* session_;  // the connection and its deadline; defined in store.cpp, so users need no libsecret headers
};

// Connects to the Secret Service for the entry of (service, user), with no target of our own. Blocks up
// to `limit`; the error carries the client's message (for example when there is no session bus). Without
// a session bus address (none in the environment, none at $XDG_RUNTIME_DIR/bus) it fails at once rather
// than let D-Bus start a bus and a keyring daemon that would outlive the caller.
std::variant<KeyringEntry, KeyringError> open_keyring_entry(const KeyringNames& names,
                                                            std::chrono::milliseconds limit = kKeyringTimeLimit);

// Sets the item's secret to the record text (creating the item if needed). Blocks; any thread.
KeyringStatus store_shared_record(const KeyringNames& names, const Secret& record_text,
                                  std::chrono::milliseconds limit = kKeyringTimeLimit);

// Deletes the item; no item is success. Blocks; any thread.
KeyringStatus delete_shared_record(const KeyringNames& names, std::chrono::milliseconds limit = kKeyringTimeLimit);

// The valid stored record; nothing when there is no item or its text is not a valid record (the item is
// left as it is); an error when the keyring fails. Uses only the context's names. Blocks; any thread.
std::variant<std::optional<SharedRecord>, KeyringError> load_shared_record(const SigninContext& context);

// The same with the names given directly.
std::variant<std::optional<SharedRecord>, KeyringError> load_shared_record(
    const KeyringNames& names, std::chrono::milliseconds limit = kKeyringTimeLimit);

}  // namespace signin
