#pragma once
// The sign-out watchers: a sign-out everywhere in any shell of the account (a newer signed-out marker)
// puts this shell's main window back on the sign-in wall.

#include <string>
#include <string_view>

#include "shell/window.hpp"

namespace vandik::shell_signin {

// What each watcher is given: the main window and the start address chosen before any hand-off.
struct WatchState {
  shell::WindowHandle window;
  std::string start_address;
};

// Reads the marker; when it is newer than the last one seen, takes it as seen, clears the window's
// browsing data and sends the window to `start_address`. True while watching should go on: the
// navigation was delivered, or (nothing newer) the window's address can still be read. Any thread;
// off the main thread it waits for the main thread's answer.
bool check_signed_out_elsewhere(const shell::WindowHandle& window, std::string_view start_address);

// The watcher thread's body: a check every 1.5 s, the first 1.5 s after the start, until a check
// gives false (the window is gone). Its own thread.
void signin_watcher_thread(WatchState state);

// The main window's focus hook: a focus gain runs the check (its answer is ignored). Main thread.
void on_main_window_event(const WatchState& state, bool focused);

// Registers the focus hook on `window` (a failure to register is ignored) and starts the detached
// watcher thread; a thread that cannot start ends the program. Main thread.
void start_signout_watchers(const shell::WindowHandle& window, std::string_view start_address);

}  // namespace vandik::shell_signin
