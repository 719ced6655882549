#pragma once
// What a running application holds. Internal to the window layer.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "loop_queue.hpp"
#include "shell/proxy.hpp"
#include "shell/state.hpp"
#include "shell_appcontext/app_context.hpp"

namespace shell {

struct WindowEntry {
  GtkWidget* window = nullptr;     // the toplevel; GTK owns it
  WebKitWebView* view = nullptr;   // inside `window`
  gulong permission_handler = 0;   // signal id, 0 when WebKit's default answers
};

class AppCore {
 public:
  // Main thread, with GTK initialised. `context` must outlive the core.
  explicit AppCore(const AppContext& context);
  ~AppCore();
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;

  // Ends the loop with `code` unless it is ending already. Main thread.
  void quit(int code);

  // The window under `label`, or nullptr. Main thread.
  WindowEntry* find_window(std::string_view label);

  const AppContext& context;
  std::shared_ptr<LoopQueue> queue;
  Proxy proxy;
  StateRegistry state;
  GMainLoop* loop = nullptr;
  WebKitWebContext* web_context = nullptr;  // the default context; not owned
  int exit_code = 0;
  bool quitting = false;
  std::map<std::string, WindowEntry, std::less<>> windows;  // main thread only
};

// Runs `op` on the main thread with the window's entry, if the window still exists then.
// Done once posted. Any thread.
Status post_to_window(const std::weak_ptr<AppCore>& app, const std::string& label,
                      std::function<void(AppCore&, WindowEntry&)> op);

}  // namespace shell
