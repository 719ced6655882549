#pragma once
// The running application: the main loop, its windows, its state. Start one with Builder.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "shell/events.hpp"
#include "shell/proxy.hpp"
#include "shell/result.hpp"
#include "shell/state.hpp"
#include "shell/window.hpp"

namespace shell {

struct AppContext;
class AppCore;
struct PageCall;  // shell/invoke.hpp

// The product's handler of page calls, run on the main thread for every call that passed the
// gate (except the `plugin:event|*` commands, which the window layer serves itself). It takes
// over `call` and returns true when the command is its own (the call is answered now or later
// through `call.resolver`, which it may move to another thread); false when it does not know
// the command, and the layer then rejects the call as unknown. A throw counts as false.
using InvokeHandler = std::function<bool(PageCall&& call)>;

// A handle to the running application. Copyable; valid while the main loop runs.
class App {
 public:
  explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  // Posts closures to the main thread. Any thread.
  const Proxy& proxy() const;

  // State registered by type. Any thread.
  StateRegistry& state() const;

  // Builds a window with one web view and registers it under its label. Fails on an invalid
  // or taken label. Main thread only (kWrongThread elsewhere; post it through the proxy).
  LayerResult<WindowHandle> build_window(const WindowConfig& config) const;

  // The window registered under `label`, if any. Waits for the main thread when called
  // elsewhere. Any thread.
  std::optional<WindowHandle> window(std::string_view label) const;

  // Ends the main loop with `code` as the process's exit status. Fails (kLoopClosed) when the
  // request cannot reach the loop any more. Any thread; returns at once.
  Status request_exit(int code) const;

  // Sends `event` with `payload` to the listeners of every web view, then to the native
  // listeners, on the main thread; done once posted. Fails on a name outside the event-name
  // characters or once the loop has ended. Any thread.
  Status emit(std::string_view event, const nlohmann::json& payload) const;

  // As emit, with the payload's members in their own order on the way to pages (native
  // listeners get it as a plain JSON value). Any thread.
  Status emit_ordered(std::string_view event, const nlohmann::ordered_json& payload) const;

  // As emit, but only to the web view of the window labelled `label` (no native listeners);
  // done once posted, and nothing happens if that window is gone by then. Any thread.
  Status emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) const;

  // Calls `handler` on the main thread for every later `event` emitted natively or by a page.
  // Gives the id to unlisten with. Any thread.
  LayerResult<EventId> listen(std::string_view event, EventHandler handler) const;

  // Removes a native listener; unknown ids are ignored. Any thread.
  void unlisten(EventId id) const;

 private:
  std::shared_ptr<AppCore> core_;
};

// The setup step: runs once on the main thread when the loop is ready, before any window
// exists. An error ends the run.
using SetupFn = std::function<Status(App&)>;

class Builder {
 public:
  // Sets the setup step (one; a later call replaces it). Main thread.
  Builder& setup(SetupFn step);

  // Sets the one handler of page calls (a later call replaces it). Without one, every call
  // that passes the gate is rejected as unknown. Main thread.
  Builder& invoke_handler(InvokeHandler handler);

  // Connects to the display, runs the setup step inside the main loop and blocks until the
  // loop ends. Gives the exit status, or the error of the display connection or of setup.
  // Main thread only; once per process.
  LayerResult<int> run(const AppContext& context);

 private:
  SetupFn setup_;
  InvokeHandler invoke_;
};

}  // namespace shell
