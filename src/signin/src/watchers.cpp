/*
 * Signs this app out when another one has signed out: a marker read from the shared sign-in
 * directory is compared with the last one seen, and a newer marker clears the browsing data and
 * loads the start address. The same check runs from a detached polling thread and on each focus
 * gain, and both go through one atomic value.
 */
#include "vandik_signin/watchers.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

#include "shared_signin/signin_dir.hpp"
#include "vandik_signin/seen_marker.hpp"
#include "weburl/url.hpp"

namespace vandik::shell_signin {

namespace {
constexpr auto kPeriod = std::chrono::milliseconds(1500);
}  // namespace

// The result means "keep polling": false comes from a failed load or a failed window query, and it
// ends the watcher thread. A start address that does not parse falls through to the window query.
bool check_signed_out_elsewhere(const shell::WindowHandle& window, std::string_view start_address) {
  const std::int64_t marker = ::signin::read_signed_out_at(::signin::shared_signin_dir());
  std::atomic<std::int64_t>& seen = last_signed_out_at_seen();
  // Load, compare and exchange are separate steps: two checks at one moment may both react, which
  // only clears and navigates twice.
  if (marker > seen.load()) {
    // Recorded before the clearing starts, so a check that loads the value later does not react to
    // the same marker.
    seen.exchange(marker);
    signin_log("signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
    (void)window.clear_browsing_data();
    if (std::optional<weburl::Url> url = weburl::parse(start_address)) return static_cast<bool>(window.load_url(*url));
  }
  // Fails once the window (or the whole loop) is gone.
  return static_cast<bool>(window.current_url());
}

void signin_watcher_thread(WatchState state) {
  do {
    std::this_thread::sleep_for(kPeriod);
  } while (check_signed_out_elsewhere(state.window, state.start_address));
}

void on_main_window_event(const WatchState& state, bool focused) {
  if (focused) (void)check_signed_out_elsewhere(state.window, state.start_address);
}

void start_signout_watchers(const shell::WindowHandle& window, std::string_view start_address) {
  // Both watchers outlive this call, so each owns a copy of the text behind the string_view.
  WatchState hook_state{window, std::string(start_address)};
  (void)window.watch_focus([hook_state = std::move(hook_state)](bool focused) { on_main_window_event(hook_state, focused); });
  try {
    std::thread(&signin_watcher_thread, WatchState{window, std::string(start_address)}).detach();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", error.what());
    std::exit(1);
  }
}

}  // namespace vandik::shell_signin
