// A window's browsing data, loads that must wait for its clearing, and its focus changes.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "app_core.hpp"
#include "handles.hpp"
#include "shell/window.hpp"

namespace shell {
namespace {

// Kept on the web view itself, so that it ends with the view.
constexpr char kPendingKey[] = "shell-pending-clears";

struct PendingClears {
  int clears = 0;                      // clearings asked for and not finished yet
  std::optional<std::string> deferred;  // the newest load asked for meanwhile
};

PendingClears& pending_of(WebKitWebView* view) {
  auto* pending = static_cast<PendingClears*>(g_object_get_data(G_OBJECT(view), kPendingKey));
  if (pending == nullptr) {
    pending = new PendingClears;
    g_object_set_data_full(G_OBJECT(view), kPendingKey, pending,
                           [](gpointer data) { delete static_cast<PendingClears*>(data); });
  }
  return *pending;
}

// Finds the window again when WebKit reports back: it may have gone meanwhile.
struct ClearWatch {
  std::weak_ptr<AppCore> app;
  std::string label;
  WebKitWebView* view;  // compared only, never used unless the window still holds it
};

void on_cleared(GObject* manager, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ClearWatch> watch(static_cast<ClearWatch*>(data));
  ErrorPtr error;
  // A failed clearing is not reported: the caller asked for a best effort.
  webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, out_arg(error));
  auto core = watch->app.lock();
  WindowEntry* entry = core ? core->find_window(watch->label) : nullptr;
  if (entry == nullptr || entry->view != watch->view) return;
  PendingClears& pending = pending_of(entry->view);
  if (pending.clears > 0) --pending.clears;
  if (pending.clears == 0 && pending.deferred) {
    const std::string address = std::move(*pending.deferred);
    pending.deferred.reset();
    webkit_web_view_load_uri(entry->view, address.c_str());
  }
}

void tell_focus(gpointer data, bool focused) {
  try {
    (*static_cast<const WindowHandle::FocusHook*>(data))(focused);
  } catch (...) {
    // Nothing may leave a GLib callback; the hook stays registered.
  }
}

gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data) {
  tell_focus(data, true);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
  tell_focus(data, false);
  return FALSE;
}

}  // namespace

Status WindowHandle::clear_browsing_data() const {
  return post_to_window(app_, label_, [app = app_, label = label_](AppCore&, WindowEntry& entry) {
    WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(entry.view);
    if (manager == nullptr) return;
    ++pending_of(entry.view).clears;
    // A time span of 0 clears everything, whenever it was stored.
    webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, &on_cleared,
                                      new ClearWatch{app, label, entry.view});
  });
}

Status WindowHandle::load_url(const weburl::Url& url) const {
  return post_to_window(app_, label_, [address = url.href()](AppCore&, WindowEntry& entry) {
    PendingClears& pending = pending_of(entry.view);
    if (pending.clears > 0) {
      pending.deferred = address;
      return;
    }
    webkit_web_view_load_uri(entry.view, address.c_str());
  });
}

Status WindowHandle::watch_focus(FocusHook hook) const {
  // The focus-in and focus-out connections share the hook.
  auto shared = std::make_shared<const FocusHook>(std::move(hook));
  return post_to_window(app_, label_, [shared](AppCore&, WindowEntry& entry) {
    connect_watch(entry.window, "focus-in-event", G_CALLBACK(on_focus_in), shared);
    connect_watch(entry.window, "focus-out-event", G_CALLBACK(on_focus_out), shared);
  });
}

}  // namespace shell
