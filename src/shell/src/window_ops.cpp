// Window state operations: requests to the window manager, posted to the main thread and made
// there in the order they were sent.

#include <gtk/gtk.h>

#include <algorithm>

#include "app_core.hpp"
#include "handles.hpp"
#include "shell/window.hpp"

namespace shell {
namespace {

GtkWindow* toplevel(WindowEntry& entry) { return GTK_WINDOW(entry.window); }

bool same_size(LogicalSize a, LogicalSize b) { return a.width == b.width && a.height == b.height; }

LogicalSize size_of(GdkWindow* surface) { return {gdk_window_get_width(surface), gdk_window_get_height(surface)}; }

// Maximized, fullscreen or tiled: the window manager decides where the window is.
bool placed_by_window_manager(GdkWindow* surface) {
  constexpr int kPlaced = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED;
  return (gdk_window_get_state(surface) & kPlaced) != 0;
}

// The size the window is going to have: the one last asked for (still on its way, as a rule),
// held to the minimum it was built with.
LogicalSize coming_size(const WindowEntry& entry, GdkWindow* surface) {
  LogicalSize size = entry.asked_inner_size.value_or(size_of(surface));
  if (entry.min_inner_size) {
    size.width = std::max(size.width, entry.min_inner_size->width);
    size.height = std::max(size.height, entry.min_inner_size->height);
  }
  return size;
}

// Puts the centre of the window's frame, for an inner size of `size`, at the centre of its
// monitor's work area. The frame is the one the window has now.
void move_to_center(GtkWindow* window, GdkWindow* surface, LogicalSize size) {
  GdkDisplay* display = gdk_window_get_display(surface);
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, surface);
  if (monitor == nullptr) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  GdkRectangle frame;
  gdk_window_get_frame_extents(surface, &frame);
  int inner_x = 0;
  int inner_y = 0;
  gdk_window_get_origin(surface, &inner_x, &inner_y);
  const LogicalSize now = size_of(surface);
  const int frame_width = size.width + frame.width - now.width;
  const int frame_height = size.height + frame.height - now.height;
  // With the default (north-west) gravity the position is that of the frame's corner.
  gtk_window_move(window, area.x + (area.width - frame_width) / 2, area.y + (area.height - frame_height) / 2);
}

// Centres a window whose centring waits, once the window manager has given it the size.
void center_when_sized(WindowEntry& entry) {
  if (!entry.center_when_sized) return;
  GdkWindow* surface = gtk_widget_get_window(entry.window);
  if (surface == nullptr || placed_by_window_manager(surface)) return;
  if (!same_size(size_of(surface), *entry.center_when_sized)) return;
  move_to_center(toplevel(entry), surface, *entry.center_when_sized);
  entry.center_when_sized.reset();
}

struct PlacementWatch {
  std::weak_ptr<AppCore> app;
  std::string label;
};

// Runs for configure and state events alike: either may be the last to arrive after an
// unmaximize. Never stops the event.
gboolean on_placement_event(GtkWidget*, GdkEvent*, gpointer data) {
  const auto& watch = *static_cast<const PlacementWatch*>(data);
  auto core = watch.app.lock();
  if (WindowEntry* entry = core ? core->find_window(watch.label) : nullptr) center_when_sized(*entry);
  return FALSE;
}

void watch_placement(const std::shared_ptr<AppCore>& core, const std::string& label, WindowEntry& entry) {
  if (entry.placement_watched) return;
  entry.placement_watched = true;
  const auto watch = std::make_shared<const PlacementWatch>(PlacementWatch{core, label});
  connect_watch(entry.window, "configure-event", G_CALLBACK(on_placement_event), watch);
  connect_watch(entry.window, "window-state-event", G_CALLBACK(on_placement_event), watch);
}

}  // namespace

void WindowLabels::add(std::string label) {
  std::lock_guard lock(mutex_);
  labels_.insert(std::move(label));
}

void WindowLabels::remove(std::string_view label) {
  std::lock_guard lock(mutex_);
  if (auto it = labels_.find(label); it != labels_.end()) labels_.erase(it);
}

bool WindowLabels::contains(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return labels_.find(label) != labels_.end();
}

Status WindowHandle::set_fullscreen(bool on) const {
  return post_to_window(app_, label_, [on](AppCore&, WindowEntry& entry) {
    if (on) {
      gtk_window_fullscreen(toplevel(entry));
    } else {
      gtk_window_unfullscreen(toplevel(entry));
    }
  });
}

Status WindowHandle::maximize() const {
  return post_to_window(app_, label_, [](AppCore&, WindowEntry& entry) { gtk_window_maximize(toplevel(entry)); });
}

Status WindowHandle::unmaximize() const {
  return post_to_window(app_, label_, [](AppCore&, WindowEntry& entry) { gtk_window_unmaximize(toplevel(entry)); });
}

Status WindowHandle::set_inner_size(LogicalSize size) const {
  const LogicalSize asked{std::max(size.width, 1), std::max(size.height, 1)};
  return post_to_window(app_, label_, [asked](AppCore&, WindowEntry& entry) {
    entry.asked_inner_size = asked;
    // In logical pixels, as GTK sizes windows; it scales to the device itself.
    gtk_window_resize(toplevel(entry), asked.width, asked.height);
  });
}

Status WindowHandle::center() const {
  return post_to_window(app_, label_, [app = app_, label = label_](AppCore&, WindowEntry& entry) {
    GtkWindow* window = toplevel(entry);
    GdkWindow* surface = gtk_widget_get_window(entry.window);
    if (surface == nullptr) {
      // Never shown yet: GTK centres it when it first maps.
      gtk_window_set_position(window, GTK_WIN_POS_CENTER);
      return;
    }
    if (auto core = app.lock()) watch_placement(core, label, entry);
    const LogicalSize size = coming_size(entry, surface);
    // A maximized or fullscreen window has another frame, and the window manager moves it on its
    // own as it leaves that state: it is centred once it has left it with its size.
    if (!placed_by_window_manager(surface)) move_to_center(window, surface, size);
    if (placed_by_window_manager(surface) || !same_size(size, size_of(surface))) {
      entry.center_when_sized = size;
    } else {
      entry.center_when_sized.reset();
    }
  });
}

Status WindowHandle::focus() const {
  return post_to_window(app_, label_, [](AppCore&, WindowEntry& entry) {
    gtk_widget_show(entry.window);
    gtk_window_present(toplevel(entry));
  });
}

Status WindowHandle::close() const {
  // The close button's road: delete-event first, then (unless a handler keeps the window) destroy,
  // which ends the program when it was the last window.
  return post_to_window(app_, label_, [](AppCore&, WindowEntry& entry) {
    // GTK ignores a close request for a window that was never shown; no user could close that one.
    if (gtk_widget_get_realized(entry.window)) {
      gtk_window_close(toplevel(entry));
    } else {
      gtk_widget_destroy(entry.window);
    }
  });
}

Status WindowHandle::set_decorated(bool on) const {
  return post_to_window(app_, label_,
                        [on](AppCore&, WindowEntry& entry) { gtk_window_set_decorated(toplevel(entry), on); });
}

}  // namespace shell
