/*
 * Builds the application's shared core, runs the GTK main loop around it, and turns the outcome
 * into an exit code or an error. The builder's handlers are moved into place and both schemes
 * registered before the loop starts; the setup step then runs as the loop's first work. App
 * reaches the core through its proxy for window lookups and exit requests, so these take effect on
 * the main thread. Whatever ends the loop goes through AppCore::quit.
 */
#include <gtk/gtk.h>

#include <cstdlib>
#include <optional>

#include "app_core.hpp"
#include "asset_scheme.hpp"
#include "bridge_scheme.hpp"
#include "page_guards.hpp"
#include "shell/app.hpp"

namespace shell {

// The proxy is built from the queue, so `queue` must stay declared before `proxy`. Queue and loop
// both use GLib's default main context.
AppCore::AppCore(const AppContext& app_context)
    : context(app_context),
      queue(std::make_shared<LoopQueue>(g_main_context_default())),
      proxy(queue),
      loop(g_main_loop_new(nullptr, FALSE)),
      web_context(webkit_web_context_get_default()) {}

// The first code wins: after quit(1), a later quit(0) changes nothing and the run still ends with
// 1.
void AppCore::quit(int code) {
  if (quitting) return;
  quitting = true;
  exit_code = code;
  g_main_loop_quit(loop.get());
}

WindowEntry* AppCore::find_window(std::string_view label) {
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : &it->second;
}

const std::string* AppCore::label_of(WebKitWebView* view) const {
  for (const auto& [label, entry] : windows) {
    if (entry.view == view) return &label;
  }
  return nullptr;
}

const Proxy& App::proxy() const { return core_->proxy; }

StateRegistry& App::state() const { return core_->state; }

std::optional<WindowHandle> App::window(std::string_view label) const {
  std::weak_ptr<AppCore> weak = core_;
  // The closure borrows `this` and the caller's label text, which relies on this call not
  // returning while the closure may still run. A failed post and a missing window both give
  // nothing.
  auto present = core_->proxy.post_and_wait([this, label] { return core_->find_window(label) != nullptr; });
  if (!present || !present.value()) return std::nullopt;
  return WindowHandle(weak, std::string(label));
}

Status App::request_exit(int code) const {
  std::weak_ptr<AppCore> weak = core_;
  // Posted even on the main thread, so that a caller inside a signal handler finishes first.
  return core_->proxy.post([weak, code] {
    if (auto core = weak.lock()) core->quit(code);
  });
}

Builder& Builder::setup(SetupFn step) {
  setup_ = std::move(step);
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  invoke_ = std::move(handler);
  return *this;
}

namespace {

struct SetupRun {
  std::shared_ptr<AppCore> core;
  SetupFn step;
  std::optional<Error> error;
};

// Setup runs inside the loop because g_main_loop_quit has no effect on a loop that has not
// started. Exceptions stop here, since they must not unwind through GLib's C frames. The SetupRun
// is on run()'s stack, which stays in place while the loop runs.
gboolean on_loop_ready(gpointer data) {
  auto* run = static_cast<SetupRun*>(data);
  if (run->step) {
    App app(run->core);
    try {
      Status status = run->step(app);
      if (!status) run->error = status.error();
    } catch (...) {
      run->error = Error{ErrorCode::kSetup, "the setup step failed"};
    }
    if (run->error) run->core->quit(1);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

LayerResult<int> Builder::run(const AppContext& context) {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    std::string message = "cannot open display";
    // With DISPLAY set to ":0" this reads "cannot open display :0"; unset or empty, the name is
    // left off.
    if (display != nullptr && *display != '\0') message += std::string(" ") + display;
    return LayerResult<int>::fail(Error{ErrorCode::kNoDisplay, std::move(message)});
  }
  auto core = std::make_shared<AppCore>(context);
  core->invoke = std::move(invoke_);
  register_asset_scheme(core->web_context, context.assets.get());
  register_bridge_scheme(core);
  refuse_downloads(core);

  SetupRun run{core, std::move(setup_), std::nullopt};
  // At high priority, so setup runs before anything else the loop has queued.
  g_idle_add_full(G_PRIORITY_HIGH, &on_loop_ready, &run, nullptr);
  g_main_loop_run(core->loop.get());
  core->queue->close();

  // A setup error takes precedence over the exit code, which on_loop_ready has also asked to be 1.
  if (run.error) return LayerResult<int>::fail(std::move(*run.error));
  return LayerResult<int>::ok(core->exit_code);
}

}  // namespace shell
