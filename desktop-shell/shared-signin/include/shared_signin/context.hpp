#pragma once
// What every shared sign-in operation works with, its failure words, and the sign-out everywhere.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "shared_signin/net.hpp"
#include "shared_signin/store.hpp"

namespace signin {

// Built fresh for one operation and dropped after it; never cached or shared between operations.
struct SigninContext {
  KeyringNames names;
  std::filesystem::path dir;
  std::chrono::nanoseconds lock_wait;
  SigninHttpClient client;
};

// The lock wait of every context.
inline constexpr std::chrono::nanoseconds kLockWait = std::chrono::seconds(3);

// The names, the sign-in directory computed now, the 3 s lock wait and the release client. Reads the environment.
SigninContext signin_context();

// The same for a directory the caller has already computed.
SigninContext signin_context(std::filesystem::path dir);

enum class SigninStatusCode { kBusy = 0, kRefused = 1, kNoVault = 2, kText = 3 };

// The failure of a sign-in operation; becomes a word only at the edge (page, log, command line).
struct SigninStatus {
  SigninStatusCode code;
  std::string text;  // only for kText: "bad-token", "unavailable", ...

  static SigninStatus busy() { return {SigninStatusCode::kBusy, {}}; }
  static SigninStatus refused() { return {SigninStatusCode::kRefused, {}}; }
  static SigninStatus no_vault() { return {SigninStatusCode::kNoVault, {}}; }
  static SigninStatus with_text(std::string word) { return {SigninStatusCode::kText, std::move(word)}; }

  // "busy", "refused", "no-vault", or the text it carries.
  std::string_view word() const;
};

// Under the device lock: asks the platform to revoke the stored refresh token everywhere, deletes the
// record and raises the signed-out marker. True when a valid record was there; only Busy or NoVault fail
// it, and the lock is released on every path. Blocks: up to the lock wait, the keyring and the request limits.
std::variant<bool, SigninStatus> sign_out_everywhere(SigninContext& context);

}  // namespace signin
