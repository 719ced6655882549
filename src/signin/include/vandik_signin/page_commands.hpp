#pragma once
// The page's sign-in commands: vandik_signin_state, _mint, _share, _forget and _forget_here.

#include <filesystem>
#include <functional>
#include <variant>

#include "shared_signin/context.hpp"
#include "shared_signin/secret.hpp"
#include "shell/invoke.hpp"
#include "shell_runtime/runtime.hpp"
#include "shell_runtime/task.hpp"

namespace vandik::shell_signin {

// The own-page test of the calling window, given by the dispatcher. Called on the main thread.
using OwnPageTest = std::function<bool(const shell::WindowHandle& window)>;

// What a blocking job gives: a truth value, or the failure that becomes the page's error text.
using JobOutcome = std::variant<bool, ::signin::SigninStatus>;

// Mints a ticket with the page's access token, exchanges it and stores the session's user id and
// refresh token as the shared record, under the device lock; logs one "mint: ..." line. Blocks.
JobOutcome signin_mint_blocking(const ::signin::Secret& access, const std::filesystem::path& dir);
JobOutcome signin_mint_blocking(::signin::SigninContext& context, const ::signin::Secret& access);

// The same for a ticket the page already holds (no mint); logs "adopt: ...". Blocks.
JobOutcome signin_adopt_blocking(const ::signin::Secret& ticket, const std::filesystem::path& dir);
JobOutcome signin_adopt_blocking(::signin::SigninContext& context, const ::signin::Secret& ticket);

// Signs out everywhere; true when a record was removed; logs "forget: ...". Blocks.
JobOutcome signin_forget_blocking(const std::filesystem::path& dir);

// vandik_signin_state: {"signed_in": bool}, read from the keyring without the lock. Main thread.
void signin_state(shell::PageCall&& call, OwnPageTest own_page);

// The four asynchronous commands: each answers its call itself; their keyring, lock and network
// work runs on the runtime's blocking pool. Worker threads.
shell::Task<> signin_mint(shell::Runtime& runtime, shell::PageCall call, OwnPageTest own_page);
shell::Task<> signin_share(shell::Runtime& runtime, shell::PageCall call, OwnPageTest own_page);
shell::Task<> signin_forget(shell::Runtime& runtime, shell::PageCall call);
shell::Task<> signin_forget_here(shell::Runtime& runtime, shell::PageCall call, OwnPageTest own_page);

}  // namespace vandik::shell_signin
