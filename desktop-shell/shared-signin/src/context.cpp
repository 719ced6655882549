// The sign-in context, the status words and the sign-out everywhere.
#include "shared_signin/context.hpp"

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

std::variant<bool, SigninStatus> sign_out_everywhere(SigninContext& context) {
  auto lock = acquire_device_lock(context.dir, std::chrono::duration_cast<std::chrono::milliseconds>(context.lock_wait));
  if (std::holds_alternative<LockFailure>(lock)) return SigninStatus::busy();
  // The guard releases the lock when it ends, on every path below.
  DeviceLock held = std::move(std::get<DeviceLock>(lock));

  auto loaded = load_shared_record(context);
  if (std::holds_alternative<KeyringError>(loaded)) return SigninStatus::no_vault();
  const std::optional<SharedRecord>& record = std::get<std::optional<SharedRecord>>(loaded);
  if (record) logout_everywhere(context.client, record->refresh_token);

  // Also without a valid record, so that a damaged item goes too.
  if (std::holds_alternative<KeyringError>(delete_shared_record(context.names))) return SigninStatus::no_vault();
  write_signed_out_at(context.dir);
  return record.has_value();
}

}  // namespace signin
