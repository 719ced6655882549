#include "vandik_signin/page_commands.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "shared_signin/net.hpp"
#include "shared_signin/record.hpp"
#include "shared_signin/signin_dir.hpp"
#include "shared_signin/store.hpp"
#include "shared_signin/switch.hpp"
#include "vandik_base/text.hpp"
#include "vandik_config/settings.hpp"
#include "vandik_signin/seen_marker.hpp"
#include "weburl/url.hpp"

namespace vandik::shell_signin {
namespace {

namespace ss = ::signin;

// A value to resolve with, or the error text to reject with.
using Answer = std::variant<bool, std::string>;

ss::SigninStatus status_of(ss::NetError error) {
  switch (error) {
    case ss::NetError::kRefused:
      return ss::SigninStatus::refused();
    case ss::NetError::kUnavailable:
      return ss::SigninStatus::with_text("unavailable");
    case ss::NetError::kBadReply:
      return ss::SigninStatus::with_text("bad-reply");
  }
  return ss::SigninStatus::with_text("unavailable");
}

enum class Publish { kMint, kAdopt };

// Steps under the lock: the requests and the store. The stored record changes only at the store.
JobOutcome publish_under_lock(ss::SigninContext& context, Publish kind, const ss::Secret& given) {
  std::optional<ss::Secret> minted;
  if (kind == Publish::kMint) {
    auto reply = ss::mint_ticket(context.client, given);
    if (const ss::NetError* error = std::get_if<ss::NetError>(&reply)) return status_of(*error);
    minted.emplace(std::move(std::get<ss::Secret>(reply)));
  }
  auto exchanged = ss::exchange_ticket(context.client, minted ? *minted : given);
  if (const ss::NetError* error = std::get_if<ss::NetError>(&exchanged)) return status_of(*error);
  const ss::ClientSession& session = std::get<ss::ClientSession>(exchanged);
  std::optional<ss::SharedRecord> record = ss::new_shared_record(session.user_id, session.refresh_token.reveal());
  if (!record) return ss::SigninStatus::no_vault();
  if (std::holds_alternative<ss::KeyringError>(ss::store_shared_record(context.names, ss::shared_record_to_json(*record)))) {
    return ss::SigninStatus::no_vault();
  }
  return true;
}

JobOutcome publish(ss::SigninContext& context, Publish kind, const ss::Secret& given) {
  const std::string_view word = kind == Publish::kMint ? "mint: " : "adopt: ";
  JobOutcome outcome = ss::SigninStatus::busy();
  // The emptiness test looks at the trimmed text; the requests carry the text as the page gave it.
  if (base::trim_white_space(given.reveal()).empty()) {
    outcome = ss::SigninStatus::with_text(kind == Publish::kMint ? "bad-token" : "bad-ticket");
  } else {
    auto lock = ss::acquire_device_lock(context.dir,
                                        std::chrono::duration_cast<std::chrono::milliseconds>(context.lock_wait));
    if (ss::DeviceLock* held = std::get_if<ss::DeviceLock>(&lock)) {
      outcome = publish_under_lock(context, kind, given);
      ss::release_device_lock(*held);
    }
  }
  if (const ss::SigninStatus* status = std::get_if<ss::SigninStatus>(&outcome)) {
    signin_log(std::string(word) + std::string(status->word()));
  } else {
    signin_log(std::string(word) + "shared record written");
  }
  return outcome;
}

Answer answer_of(const shell::JobResult<JobOutcome>& job) {
  // A job that could not run or be joined: the page learns only that.
  if (!job) return std::string("worker");
  if (const ss::SigninStatus* status = std::get_if<ss::SigninStatus>(&job.value())) return std::string(status->word());
  return std::get<bool>(job.value());
}

void answer(shell::Resolver& resolver, const Answer& outcome) {
  if (const bool* value = std::get_if<bool>(&outcome)) return resolver.resolve(*value);
  resolver.reject(std::get<std::string>(outcome));
}

// The own-page test asks the web view for its address: done on the main loop, so that no worker waits.
shell::Task<bool> own_page_on_main(shell::Runtime& runtime, const shell::WindowHandle& window, OwnPageTest own_page) {
  // Named, not a temporary of the co_await: GCC 12 destroys such temporaries twice.
  auto ask = runtime.on_main([window, own_page] { return own_page(window); });
  shell::JobResult<bool> own = co_await ask;
  const bool answer = own && own.value();
  co_return answer;
}

shell::Task<> publish_command(shell::Runtime& runtime, shell::PageCall call, OwnPageTest own_page, Publish kind) {
  auto given = call.arguments.required_string(kind == Publish::kMint ? "access" : "ticket");
  if (!given) {
    call.resolver.reject(given.error());
    co_return;
  }
  ss::Secret text(std::move(given).value());
  shell::Task<bool> own_test = own_page_on_main(runtime, call.window, own_page);
  const bool own = co_await std::move(own_test);
  if (!own) {
    call.resolver.reject("no");
    co_return;
  }
  if (!ss::shared_signin_enabled()) {
    call.resolver.resolve(false);
    co_return;
  }
  auto work = runtime.blocking([text = std::move(text), kind, dir = ss::shared_signin_dir()] {
    return kind == Publish::kMint ? signin_mint_blocking(text, dir) : signin_adopt_blocking(text, dir);
  });
  shell::JobResult<JobOutcome> job = co_await work;
  answer(call.resolver, answer_of(job));
}

// The step both forget commands share.
shell::Task<Answer> forget_on_worker(shell::Runtime& runtime) {
  if (!ss::shared_signin_enabled()) co_return false;
  auto work = runtime.blocking([dir = ss::shared_signin_dir()] { return signin_forget_blocking(dir); });
  shell::JobResult<JobOutcome> job = co_await work;
  co_return answer_of(job);
}

}  // namespace

JobOutcome signin_mint_blocking(const ss::Secret& access, const std::filesystem::path& dir) {
  ss::SigninContext context = ss::signin_context(dir);
  return signin_mint_blocking(context, access);
}

JobOutcome signin_mint_blocking(ss::SigninContext& context, const ss::Secret& access) {
  return publish(context, Publish::kMint, access);
}

JobOutcome signin_adopt_blocking(const ss::Secret& ticket, const std::filesystem::path& dir) {
  ss::SigninContext context = ss::signin_context(dir);
  return signin_adopt_blocking(context, ticket);
}

JobOutcome signin_adopt_blocking(ss::SigninContext& context, const ss::Secret& ticket) {
  return publish(context, Publish::kAdopt, ticket);
}

JobOutcome signin_forget_blocking(const std::filesystem::path& dir) {
  ss::SigninContext context = ss::signin_context(dir);
  std::variant<bool, ss::SigninStatus> result = ss::sign_out_everywhere(context);
  if (const ss::SigninStatus* status = std::get_if<ss::SigninStatus>(&result)) {
    signin_log("forget: " + std::string(status->word()));
    return *status;
  }
  const bool removed = std::get<bool>(result);
  signin_log(removed ? "forget: record removed" : "forget: no record");
  return removed;
}

void signin_state(shell::PageCall&& call, OwnPageTest own_page) {
  if (!own_page(call.window)) return call.resolver.reject("no");
  bool signed_in = false;
  if (ss::shared_signin_enabled()) {
    // No lock: a reader may meet a writer of another shell half-way, and then reads the old record or none.
    auto loaded = ss::load_shared_record(ss::keyring_names());
    // A keyring failure reads as signed out and is not reported.
    if (auto* record = std::get_if<std::optional<ss::SharedRecord>>(&loaded)) signed_in = record->has_value();
  }
  call.resolver.resolve(nlohmann::json{{"signed_in", signed_in}});
}

shell::Task<> signin_mint(shell::Runtime& runtime, shell::PageCall call, OwnPageTest own_page) {
  return publish_command(runtime, std::move(call), own_page, Publish::kMint);
}

shell::Task<> signin_share(shell::Runtime& runtime, shell::PageCall call, OwnPageTest own_page) {
  return publish_command(runtime, std::move(call), own_page, Publish::kAdopt);
}

shell::Task<> signin_forget(shell::Runtime& runtime, shell::PageCall call) {
  // No own-page test: any page the capability lets call it may sign out everywhere. This shell's own
  // page then reacts to the new marker through the watchers, like every other shell.
  shell::Task<Answer> forget = forget_on_worker(runtime);
  const Answer outcome = co_await std::move(forget);
  answer(call.resolver, outcome);
}

shell::Task<> signin_forget_here(shell::Runtime& runtime, shell::PageCall call, OwnPageTest own_page) {
  shell::Task<bool> own_test = own_page_on_main(runtime, call.window, own_page);
  const bool own = co_await std::move(own_test);
  if (!own) {
    call.resolver.reject("no");
    co_return;
  }
  shell::Task<Answer> forget = forget_on_worker(runtime);
  const Answer outcome = co_await std::move(forget);
  if (std::holds_alternative<std::string>(outcome)) {
    // The window is left alone after a failure.
    answer(call.resolver, outcome);
    co_return;
  }

  auto read = runtime.blocking([] { return ss::read_signed_out_at(ss::shared_signin_dir()); });
  shell::JobResult<std::int64_t> marker = co_await read;
  // Taken as seen without comparing, so that this process's watchers leave this sign-out alone.
  last_signed_out_at_seen().exchange(marker ? marker.value() : ss::read_signed_out_at(ss::shared_signin_dir()));
  signin_log("forget: this app clears its cookies now");
  (void)call.window.clear_browsing_data();
  if (std::optional<weburl::Url> panel = weburl::parse(config::panel_address())) (void)call.window.load_url(*panel);
  answer(call.resolver, outcome);
}

}  // namespace vandik::shell_signin
