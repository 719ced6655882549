// Building windows: a GTK toplevel holding one WebKit web view.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <optional>

#include "app_core.hpp"
#include "asset_paths.hpp"
#include "event_commands.hpp"
#include "handles.hpp"
#include "page_bridge_script.hpp"
#include "page_guards.hpp"
#include "labels.hpp"
#include "shell/app.hpp"
#include "weburl/url.hpp"

namespace shell {
namespace {

// Holds the application weakly, so that an open window does not keep it alive through its own
// signal connection.
struct DestroyWatch {
  std::weak_ptr<AppCore> app;
  std::string label;
};

void on_window_destroy(GtkWidget*, gpointer data) {
  auto* watch = static_cast<DestroyWatch*>(data);
  auto core = watch->app.lock();
  if (!core) return;
  // Both records of the window go together: the map used on the main thread, and the locked label
  // set that post_to_window checks from the calling thread. The label can be used again
  // afterwards.
  core->windows.erase(watch->label);
  core->window_labels.remove(watch->label);
  // The application lives as long as it has a window.
  if (core->windows.empty()) core->quit(0);
}

// One diagnostic line per top-frame load, for whoever watches stderr. Addresses are never
// written: a sign-in hand-off address carries a one-time ticket.
struct LoadWatch {
  std::string label;
  bool failed = false;           // the current load failed
  bool error_page_next = false;  // WebKit's error page is the next load
  bool error_page = false;       // the current load is that error page
};

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* watch = static_cast<LoadWatch*>(data);
  if (event == WEBKIT_LOAD_STARTED) {
    // The mark moves along from load to load. When a load fails, its FINISHED sets
    // error_page_next; the next STARTED turns that into error_page, and the FINISHED of that load
    // prints nothing. The load after it starts with all three flags false.
    watch->error_page = watch->error_page_next;
    watch->error_page_next = false;
    watch->failed = false;
  }
  if (event != WEBKIT_LOAD_FINISHED) return;
  // FINISHED ends a failed load too, and then WebKit loads its error page as a load of its own.
  if (watch->failed) {
    watch->error_page_next = true;
  } else if (!watch->error_page) {
    std::fprintf(stderr, "[shell] window \"%s\": page loaded\n", watch->label.c_str());
  }
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  auto* watch = static_cast<LoadWatch*>(data);
  // A load cut short by the next navigation is no failure of the page.
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
  watch->failed = true;
  std::fprintf(stderr, "[shell] window \"%s\": page load failed (%s %d)\n", watch->label.c_str(),
               g_quark_to_string(error->domain), error->code);
  // FALSE leaves the failure to WebKit's default handling, which loads the error page that
  // on_load_changed expects next.
  return FALSE;
}

// Keeps WindowEntry::document_uri.
struct DocumentWatch {
  std::weak_ptr<AppCore> app;
  std::string label;
};

// Looks the entry up by label at each signal, so no pointer to it is kept past the window's
// removal. Null once the application or the window is gone.
WindowEntry* entry_of(const DocumentWatch& watch) {
  auto core = watch.app.lock();
  return core ? core->find_window(watch.label) : nullptr;
}

// "scheme://host[:port]" of an address with a host; nothing for any other.
std::optional<std::string> origin_of(const char* uri) {
  if (uri == nullptr) return std::nullopt;
  const auto url = weburl::parse(uri);
  if (!url || !url->has_host()) return std::nullopt;
  return url->scheme() + "://" + url->host();
}

void on_document_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  // Until the commit the view still shows the previous document, although its address may already
  // be that of the new one.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  WindowEntry* entry = entry_of(*static_cast<DocumentWatch*>(data));
  if (entry == nullptr) return;
  const char* uri = webkit_web_view_get_uri(view);
  entry->document_uri = uri != nullptr ? std::optional<std::string>(uri) : std::nullopt;
}

void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  WindowEntry* entry = entry_of(*static_cast<DocumentWatch*>(data));
  // Before the first commit there is no document whose address could change.
  if (entry == nullptr || !entry->document_uri) return;
  // A same-document navigation never leaves the document's origin; an address of another origin
  // is a load on its way, which counts once it commits.
  const char* uri = webkit_web_view_get_uri(view);
  const auto origin = origin_of(uri);
  if (origin && origin == origin_of(entry->document_uri->c_str())) entry->document_uri = uri;
}

// A drag from another program that carries addresses (files, as a rule).
bool is_foreign_uri_drag(GdkDragContext* drag) {
  // GTK knows the source widget just for drags that began in this program; those stay with WebKit.
  if (gtk_drag_get_source_widget(drag) != nullptr) return false;
  for (GList* item = gdk_drag_context_list_targets(drag); item != nullptr; item = item->next) {
    const GlibMemory<> name(gdk_atom_name(GDK_POINTER_TO_ATOM(item->data)));
    if (g_strcmp0(name.get(), "text/uri-list") == 0) return true;
  }
  return false;
}

// Without this, WebKit opens a dropped file in place of the page.
gboolean on_drag_motion(GtkWidget*, GdkDragContext* drag, gint, gint, guint time, gpointer) {
  if (!is_foreign_uri_drag(drag)) return FALSE;
  // No action means the drop is refused here, and TRUE keeps WebKit's own handler from accepting
  // it after all.
  gdk_drag_status(drag, static_cast<GdkDragAction>(0), time);
  return TRUE;
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* drag, gint, gint, guint time, gpointer) {
  if (!is_foreign_uri_drag(drag)) return FALSE;
  // Ends the drag as failed and without deletion, so the source keeps its data.
  gtk_drag_finish(drag, FALSE, FALSE, time);
  return TRUE;
}

void set_icon(GtkWindow* window, const WindowIcon& icon) {
  // The pixbuf reads height rows of width * 4 bytes, so a shorter buffer would be read past its
  // end: 32 by 32 needs exactly 4096 bytes. Widening to size_t first keeps the product from
  // wrapping at 32 bits.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) return;
  // The pixels are borrowed, not copied, so the icon has to outlive the pixbuf that GTK keeps for
  // the window. build_window passes the one in the core's context.
  const Bytes bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
  const Object<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                           static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                           static_cast<int>(icon.width * 4)));
  gtk_window_set_icon(window, pixbuf.get());
}

// The layer's own page scripts, which run before every script of the window's own.
std::vector<std::string> global_scripts(const AppContext& context) {
  std::vector<std::string> out;
  for (const GlobalScript script : context.global_scripts) {
    switch (script) {
      case GlobalScript::kInvokeInterface:
        if (context.config.security.global_script_interface) out.emplace_back(page_bridge_script());
        break;
    }
  }
  return out;
}

// Scripts are added in list order and run at document start in the top frame; frames inside the
// page do not get them.
Object<WebKitUserContentManager> content_manager_with(const std::vector<std::string>& scripts) {
  Object<WebKitUserContentManager> manager(webkit_user_content_manager_new());
  for (const std::string& source : scripts) {
    const Owned<WebKitUserScript, &webkit_user_script_unref> script(
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager.get(), script.get());
  }
  return manager;
}

}  // namespace

// Checks everything that can be refused before it creates a GTK object, so a failure leaves
// nothing to undo. Then it builds the view and window, connects the watches, records the window
// under its label, and only after that starts the load.
LayerResult<WindowHandle> App::build_window(const WindowConfig& config) const {
  using Out = LayerResult<WindowHandle>;
  if (!core_->proxy.on_main_thread()) {
    return Out::fail(Error{ErrorCode::kWrongThread, "windows are built on the main thread"});
  }
  if (!is_valid_label(config.label)) {
    return Out::fail(Error{ErrorCode::kInvalidLabel, "invalid window label \"" + config.label + "\""});
  }
  if (core_->find_window(config.label) != nullptr) {
    return Out::fail(Error{ErrorCode::kDuplicateLabel, "a window labelled \"" + config.label + "\" exists already"});
  }
  // A remote address is taken as it stands; a local one goes through asset_address, which may
  // yield nothing.
  std::optional<std::string> address =
      config.address.is_remote() ? std::optional<std::string>(config.address.text()) : asset_address(config.address.text());
  if (!address || address->empty()) {
    return Out::fail(Error{ErrorCode::kInvalidAddress, "no address for window \"" + config.label + "\""});
  }

  std::vector<std::string> scripts = global_scripts(core_->context);
  scripts.insert(scripts.end(), config.init_scripts.begin(), config.init_scripts.end());
  const Object<WebKitUserContentManager> manager = content_manager_with(scripts);
  // The context and the content manager can be given at construction only, so the scripts are
  // gathered first. The new view's floating reference is taken over by the window in
  // gtk_container_add.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", core_->web_context,
                                            "user-content-manager", manager.get(), nullptr));

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, config.inner_size.width, config.inner_size.height);
  if (config.min_inner_size) {
    GdkGeometry geometry{};
    geometry.min_width = config.min_inner_size->width;
    geometry.min_height = config.min_inner_size->height;
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(window, config.decorated);
  gtk_window_set_resizable(window, config.resizable);
  set_icon(window, core_->context.default_icon);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  if (config.file_drop_handling) {
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
  }
  // Both handlers share one watch, since on_load_failed sets the flag that on_load_changed reads.
  const auto load_watch = std::make_shared<LoadWatch>(LoadWatch{config.label});
  connect_watch(view, "load-changed", G_CALLBACK(on_load_changed), load_watch);
  connect_watch(view, "load-failed", G_CALLBACK(on_load_failed), load_watch);
  connect_watch(widget, "destroy", G_CALLBACK(on_window_destroy),
                std::make_shared<DestroyWatch>(DestroyWatch{core_, config.label}));
  watch_page_listeners(core_, view, config.label);
  guard_page_dialogs(core_, view, config.label);
  const auto document_watch = std::make_shared<DocumentWatch>(DocumentWatch{core_, config.label});
  connect_watch(view, "load-changed", G_CALLBACK(on_document_load), document_watch);
  connect_watch(view, "notify::uri", G_CALLBACK(on_uri_changed), document_watch);
  // Recorded before the load starts, because the document handlers find the entry by label and
  // would drop a commit they cannot place. Operations on the handle also fail until the label is
  // in window_labels.
  core_->windows.emplace(config.label, WindowEntry{widget, view, 0, {}});
  core_->window_labels.add(config.label);
  // Kept for center(), which holds the coming size to this minimum.
  core_->windows.at(config.label).min_inner_size = config.min_inner_size;

  // Asked for before the window is shown, so that it applies from the first mapping.
  if (config.maximized) gtk_window_maximize(window);
  if (!config.focused) gtk_window_set_focus_on_map(window, FALSE);
  webkit_web_view_load_uri(view, address->c_str());
  // The view is shown even in a hidden window, so that WindowHandle::show needs to show just the
  // toplevel.
  gtk_widget_show(GTK_WIDGET(view));
  if (config.visible) {
    gtk_widget_show(widget);
    if (config.focused) gtk_window_present(window);
  }
  return Out::ok(WindowHandle(core_, config.label));
}

}  // namespace shell
