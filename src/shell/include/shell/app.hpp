#pragma once
// The running application: the main loop, its windows, its state. Start one with Builder.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "shell/proxy.hpp"
#include "shell/result.hpp"
#include "shell/state.hpp"
#include "shell/window.hpp"

namespace shell {

struct AppContext;
class AppCore;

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

  // Ends the main loop with `code` as the process's exit status. Any thread; returns at once.
  void request_exit(int code) const;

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

  // Connects to the display, runs the setup step inside the main loop and blocks until the
  // loop ends. Gives the exit status, or the error of the display connection or of setup.
  // Main thread only; once per process.
  LayerResult<int> run(const AppContext& context);

 private:
  SetupFn setup_;
};

}  // namespace shell
