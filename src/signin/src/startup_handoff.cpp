#include "vandik_signin/startup_handoff.hpp"

#include <chrono>
#include <string>
#include <utility>
#include <variant>

#include "shared_signin/handoff_url.hpp"
#include "shared_signin/net.hpp"
#include "shared_signin/record.hpp"
#include "shared_signin/signin_dir.hpp"
#include "shared_signin/store.hpp"
#include "vandik_signin/seen_marker.hpp"

namespace vandik::shell_signin {
namespace {

namespace ss = ::signin;

using Outcome = std::variant<ss::Secret, StartReason>;

// Steps 4 to 8, with the lock held by the caller.
Outcome handoff_under_lock(ss::SigninContext& context, std::string_view start_address) {
  auto loaded = ss::load_shared_record(context);
  if (std::holds_alternative<ss::KeyringError>(loaded)) return StartReason::kNoVault;
  std::optional<ss::SharedRecord>& record = std::get<std::optional<ss::SharedRecord>>(loaded);
  if (!record) return StartReason::kNoRecord;

  auto refreshed = ss::refresh_session(context.client, record->refresh_token);
  if (const ss::NetError* error = std::get_if<ss::NetError>(&refreshed)) {
    if (*error != ss::NetError::kRefused) return StartReason::kOffline;
    (void)ss::delete_shared_record(context.names);
    return StartReason::kRefused;
  }
  ss::RefreshedTokens& tokens = std::get<ss::RefreshedTokens>(refreshed);

  std::optional<ss::SharedRecord> rotated = ss::new_shared_record(record->user_id, tokens.refresh_token.reveal());
  if (!rotated) return StartReason::kNoVault;
  if (std::holds_alternative<ss::KeyringError>(ss::store_shared_record(context.names, ss::shared_record_to_json(*rotated)))) {
    return StartReason::kNoVault;
  }
  // The old refresh token is spent from here on: the rotated record stays whatever the mint gives.

  auto minted = ss::mint_ticket(context.client, tokens.token);
  if (const ss::NetError* error = std::get_if<ss::NetError>(&minted)) {
    if (*error != ss::NetError::kRefused) return StartReason::kOffline;
    (void)ss::delete_shared_record(context.names);
    return StartReason::kRefused;
  }
  const ss::Secret& ticket = std::get<ss::Secret>(minted);
  return ss::Secret(ss::session_url(ticket.reveal(), ss::return_path(start_address)));
}

}  // namespace

std::string_view reason_word(StartReason reason) {
  switch (reason) {
    case StartReason::kNoRecord:
      return "no-record";
    case StartReason::kRefused:
      return "refused";
    case StartReason::kOffline:
      return "offline";
    case StartReason::kBusy:
      return "busy";
    case StartReason::kNoVault:
      return "no-vault";
  }
  return "no-record";
}

std::optional<ss::Secret> startup_handoff(std::string_view start_address) {
  ss::SigninContext context = ss::signin_context();
  return startup_handoff(context, start_address);
}

std::optional<ss::Secret> startup_handoff(ss::SigninContext& context, std::string_view start_address) {
  // Before the lock and whatever follows: the watchers react only to a marker newer than this one.
  last_signed_out_at_seen().exchange(ss::read_signed_out_at(context.dir));

  Outcome outcome = StartReason::kBusy;
  auto lock = ss::acquire_device_lock(context.dir,
                                      std::chrono::duration_cast<std::chrono::milliseconds>(context.lock_wait));
  if (ss::DeviceLock* held = std::get_if<ss::DeviceLock>(&lock)) {
    outcome = handoff_under_lock(context, start_address);
    ss::release_device_lock(*held);
  }

  if (ss::Secret* address = std::get_if<ss::Secret>(&outcome)) {
    signin_log("start: shared session → ticket hand-off");
    return std::move(*address);
  }
  signin_log("start: own sign-in (" + std::string(reason_word(std::get<StartReason>(outcome))) + ")");
  return std::nullopt;
}

}  // namespace vandik::shell_signin
