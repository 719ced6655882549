#pragma once
// The shared sign-in at start-up: a stored record becomes a one-time ticket for the main window's page.

#include <optional>
#include <string_view>

#include "shared_signin/context.hpp"
#include "shared_signin/secret.hpp"

namespace vandik::shell_signin {

// Why the hand-off was not made; each is logged as "start: own sign-in (<word>)".
enum class StartReason { kNoRecord = 0, kRefused = 1, kOffline = 2, kBusy = 3, kNoVault = 4 };

std::string_view reason_word(StartReason reason);

// Takes the marker present now as known, then under the device lock loads the record, rotates its
// refresh token at the platform, stores the new record and mints a ticket. Gives the platform's
// hand-off address for the ticket and the start address's return path, or nothing (the page then
// signs in by itself). Logs one line either way. Blocks: up to the 3 s lock wait, the keyring and two
// requests. Main thread, before any window exists.
std::optional<::signin::Secret> startup_handoff(std::string_view start_address);

// The same with a context the caller built.
std::optional<::signin::Secret> startup_handoff(::signin::SigninContext& context, std::string_view start_address);

}  // namespace vandik::shell_signin
