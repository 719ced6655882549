// The sign-in context, the status words and the sign-out everywhere.
#include "shared_signin/context.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "shared_signin/signin_dir.hpp"

namespace signin {

SigninContext signin_context() { return signin_context(shared_signin_dir()); }

SigninContext signin_context(std::filesystem::path dir) {
  return SigninContext{keyring_names(), std::move(dir), kLockWait, signin_http_client()};
}

std::string_view SigninStatus::word() const {
  switch (code) {
    case SigninStatusCode::kBusy: return "busy";
    case SigninStatusCode::kRefused: return "refused";
    case SigninStatusCode::kNoVault: return "no-vault";
    case SigninStatusCode::kText: return text;
  }
  return text;
}

namespace {

// A keyring that still shows an item after this many deletions is not one we can empty.
constexpr int kMaxRounds = 8;

// What one lookup finds: no item, or an item with its record (nothing when its text is not valid).
struct Found {
  bool item = false;
  std::optional<SharedRecord> record;
};

std::variant<Found, KeyringError> look(const KeyringNames& names) {
  std::optional<Secret> text;
  {
    auto entry = open_keyring_entry(names);
    if (auto* error = std::get_if<KeyringError>(&entry)) return *error;
    auto password = std::get<KeyringEntry>(entry).get_password();
    if (auto* error = std::get_if<KeyringError>(&password)) return *error;
    text = std::move(std::get<std::optional<Secret>>(password));
  }  // the entry is dropped before the text is read
  if (!text) return Found{};
  return Found{true, parse_shared_record(text->reveal())};
}

std::optional<KeyringError> delete_one(const KeyringNames& names) {
  auto entry = open_keyring_entry(names);
  if (auto* error = std::get_if<KeyringError>(&entry)) return *error;
  auto deleted = std::get<KeyringEntry>(entry).delete_credential();
  if (auto* error = std::get_if<KeyringError>(&deleted)) return *error;
  return std::nullopt;
}

}  // namespace

std::variant<bool, SigninStatus> sign_out_everywhere(SigninContext& context) {
  auto lock = acquire_device_lock(context.dir, std::chrono::duration_cast<std::chrono::milliseconds>(context.lock_wait));
  if (std::holds_alternative<LockFailure>(lock)) return SigninStatus::busy();
  // The guard releases the lock when it ends, on every path below.
  DeviceLock held = std::move(std::get<DeviceLock>(lock));

  // The lookup finds one item at a time (those with our target first, then any with the service and
  // user), so an older item without the target would still read as signed in after the first delete.
  // Each round deletes what it found, also a damaged item, until the lookup finds nothing.
  bool had_record = false;
  std::vector<Secret> revoked;
  for (int round = 0;; ++round) {
    if (round == kMaxRounds) return SigninStatus::no_vault();
    auto found = look(context.names);
    if (std::holds_alternative<KeyringError>(found)) return SigninStatus::no_vault();
    const Found& f = std::get<Found>(found);
    if (!f.item) break;
    if (f.record) {
      had_record = true;
      const Secret& token = f.record->refresh_token;
      if (std::find(revoked.begin(), revoked.end(), token) == revoked.end()) {
        logout_everywhere(context.client, token);
        revoked.push_back(token);
      }
    }
    if (delete_one(context.names)) return SigninStatus::no_vault();
  }
  // Other shells learn of the sign-out only from the marker: one that could not be raised is a failure
  // of the sign-in directory's files, which callers report as busy.
  if (!write_signed_out_at(held)) return SigninStatus::busy();
  return had_record;
}

}  // namespace signin
