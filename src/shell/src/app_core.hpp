#pragma once
// What a running application holds. Internal to the window layer.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "handles.hpp"
#include "loop_queue.hpp"
#include "shell/app.hpp"
#include "shell/events.hpp"
#include "shell/proxy.hpp"
#include "shell/state.hpp"
#include "shell_appcontext/app_context.hpp"

namespace shell {

struct WindowEntry {
  GtkWidget* window = nullptr;     // the toplevel; GTK owns it
  WebKitWebView* view = nullptr;   // inside `window`
  gulong permission_handler = 0;   // signal id, 0 when WebKit's default answers
  // The address of the document the view shows: taken when a load commits, and followed through
  // same-document navigations. The view's own address runs ahead to where a load is going
  // (redirects included) while the old document is still there and can still call.
  std::optional<std::string> document_uri;
  // The `listen` handlers of the current document by event name; a new document starts empty.
  std::map<std::string, std::set<std::uint64_t>, std::less<>> page_listeners;
  // Placement (window_ops.cpp): the minimum it was built with, the inner size last asked for, and
  // a centring that waits until the window manager has given the window that size, unmaximized.
  std::optional<LogicalSize> min_inner_size;
  std::optional<LogicalSize> asked_inner_size;
  std::optional<LogicalSize> center_when_sized;
  bool placement_watched = false;
};

// Native event listeners; any thread registers, the main thread calls them.
class NativeListeners {
 public:
  // Registers `handler` for `event`; gives its id. Any thread.
  EventId add(std::string event, EventHandler handler);
  // Forgets the listener `id`; unknown ids are ignored. Any thread.
  void remove(EventId id);
  // Copies of the handlers for `event`, in the order they were added. Any thread.
  std::vector<EventHandler> for_event(std::string_view event) const;

 private:
  mutable std::mutex mutex_;
  EventId next_ = 1;
  std::map<EventId, std::pair<std::string, EventHandler>> listeners_;
};

// The labels of the windows that exist, for the threads that cannot read `AppCore::windows`.
class WindowLabels {
 public:
  // Main thread, as a window is registered and as it is destroyed.
  void add(std::string label);
  void remove(std::string_view label);
  // Any thread.
  bool contains(std::string_view label) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> labels_;
};

class AppCore {
 public:
  // Main thread, with GTK initialised. `context` must outlive the core.
  explicit AppCore(const AppContext& context);
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;

  // Ends the loop with `code` unless it is ending already. Main thread.
  void quit(int code);

  // The window under `label`, or nullptr. Main thread.
  WindowEntry* find_window(std::string_view label);

  // The label of the window holding `view`, or nullptr. Main thread.
  const std::string* label_of(WebKitWebView* view) const;

  const AppContext& context;
  std::shared_ptr<LoopQueue> queue;
  Proxy proxy;
  StateRegistry state;
  Owned<GMainLoop, &g_main_loop_unref> loop;
  WebKitWebContext* web_context = nullptr;  // the default context; not owned
  int exit_code = 0;
  bool quitting = false;
  std::map<std::string, WindowEntry, std::less<>> windows;  // main thread only
  InvokeHandler invoke;  // set before the loop runs; called on the main thread
  NativeListeners native_listeners;
  WindowLabels window_labels;  // follows `windows`
};

// Runs `op` on the main thread with the window's entry, if the window still exists then.
// Done once posted. Any thread.
Status post_to_window(const std::weak_ptr<AppCore>& app, const std::string& label,
                      std::function<void(AppCore&, WindowEntry&)> op);

}  // namespace shell
