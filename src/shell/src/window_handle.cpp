// Operations on a built window, posted to the main thread from wherever they are asked for.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app_core.hpp"
#include "handles.hpp"
#include "shell/window.hpp"

namespace shell {
namespace {

Status gone(const std::string& label) {
  return fail_status(ErrorCode::kWindowNotFound, "no window labelled \"" + label + "\"");
}

PermissionKind kind_of(WebKitPermissionRequest* request) {
  const GType type = G_OBJECT_TYPE(request);
  if (g_type_is_a(type, WEBKIT_TYPE_GEOLOCATION_PERMISSION_REQUEST)) return PermissionKind::kGeolocation;
  if (g_type_is_a(type, WEBKIT_TYPE_USER_MEDIA_PERMISSION_REQUEST)) return PermissionKind::kUserMedia;
  return PermissionKind::kOther;
}

// A window's permission handler, with what finds the window's entry again.
struct PermissionWatch {
  std::weak_ptr<AppCore> app;
  std::string label;
  PermissionHandler handler;
};

// Answers every request itself (TRUE), so WebKit's default never runs.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  const auto& watch = *static_cast<const PermissionWatch*>(data);
  bool allow = false;
  try {
    PermissionQuery query{kind_of(request), std::nullopt};
    // Read at each request: the page may have navigated to another host since the last one. The
    // shown document's address, not the view's, which already names a load still on its way.
    auto core = watch.app.lock();
    WindowEntry* entry = core ? core->find_window(watch.label) : nullptr;
    if (entry != nullptr) query.page_uri = entry->document_uri;
    allow = watch.handler(query);
  } catch (...) {
    allow = false;  // a failing handler denies
  }
  if (allow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

}  // namespace

Status post_to_window(const std::weak_ptr<AppCore>& app, const std::string& label,
                      std::function<void(AppCore&, WindowEntry&)> op) {
  auto core = app.lock();
  if (!core) return fail_status(ErrorCode::kLoopClosed, "the application has ended");
  if (!core->window_labels.contains(label)) return gone(label);
  std::weak_ptr<AppCore> weak = core;
  return core->proxy.post([weak, label, op = std::move(op)] {
    auto live = weak.lock();
    if (!live) return;
    if (WindowEntry* entry = live->find_window(label)) op(*live, *entry);
  });
}

Status WindowHandle::show() const {
  return post_to_window(app_, label_, [](AppCore&, WindowEntry& entry) { gtk_widget_show(entry.window); });
}

LayerResult<std::optional<std::string>> WindowHandle::current_url() const {
  using Out = LayerResult<std::optional<std::string>>;
  auto core = app_.lock();
  if (!core) return Out::fail(Error{ErrorCode::kLoopClosed, "the application has ended"});
  // Outer optional: whether the window exists; inner: whether the view has an address yet.
  auto answer = core->proxy.post_and_wait([core, label = label_]() -> std::optional<std::optional<std::string>> {
    WindowEntry* entry = core->find_window(label);
    if (entry == nullptr) return std::nullopt;
    return std::optional<std::optional<std::string>>(entry->document_uri);
  });
  if (!answer) return Out::fail(answer.error());
  if (!answer.value()) return Out::fail(gone(label_).error());
  return Out::ok(*answer.value());
}

Status WindowHandle::enable_media_streams() const {
  return post_to_window(app_, label_, [](AppCore&, WindowEntry& entry) {
    WebKitSettings* settings = webkit_web_view_get_settings(entry.view);
    if (settings == nullptr) return;
    webkit_settings_set_enable_webrtc(settings, TRUE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
  });
}

Status WindowHandle::set_permission_handler(PermissionHandler handler) const {
  auto boxed = std::make_shared<PermissionHandler>(std::move(handler));
  return post_to_window(app_, label_, [boxed, app = app_, label = label_](AppCore&, WindowEntry& entry) {
    if (entry.permission_handler != 0) g_signal_handler_disconnect(entry.view, entry.permission_handler);
    // The connection holds the watch until the handler goes or the view ends.
    entry.permission_handler =
        connect_watch(entry.view, "permission-request", G_CALLBACK(on_permission_request),
                      std::make_shared<const PermissionWatch>(PermissionWatch{app, label, *boxed}));
  });
}

}  // namespace shell
