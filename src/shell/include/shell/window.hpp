#pragma once
// Windows of the window layer: what a window is built from, and a handle to a built one.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"
#include "weburl/url.hpp"

namespace shell {

class AppCore;

// What a window's web view opens: a remote address, or a page of the embedded assets.
class WindowAddress {
 public:
  // A web address, loaded as the parser wrote it.
  static WindowAddress remote(const weburl::Url& url) { return WindowAddress(true, url.href()); }
  // An embedded asset by its path, e.g. "index.html".
  static WindowAddress asset(std::string path) { return WindowAddress(false, std::move(path)); }

  bool is_remote() const { return remote_; }
  const std::string& text() const { return text_; }

 private:
  WindowAddress(bool remote, std::string text) : remote_(remote), text_(std::move(text)) {}
  bool remote_;
  std::string text_;
};

// Sizes in logical pixels.
struct LogicalSize {
  int width = 0;
  int height = 0;
};

struct WindowConfig {
  std::string label;  // also the web view's label; ASCII letters, digits, '-', '/', ':', '_'
  WindowAddress address = WindowAddress::asset("index.html");
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  bool maximized = false;
  bool visible = true;
  bool focused = true;
  bool decorated = true;
  bool resizable = true;
  // On: files dropped on the window are kept from the page (a dropped file would otherwise
  // replace the page). Off: the page handles drops itself.
  bool file_drop_handling = true;
  // Page scripts run at document start in the top frame only, on every load, in this order,
  // after the application's global scripts.
  std::vector<std::string> init_scripts;
};

enum class PermissionKind { kGeolocation, kUserMedia, kOther };

// One permission request of a web view, with the address of its shown document (as current_url)
// at the time of the request.
struct PermissionQuery {
  PermissionKind kind;
  std::optional<std::string> page_uri;
};

// Answers a permission request: true allows it. Runs on the main thread.
using PermissionHandler = std::function<bool(const PermissionQuery&)>;

// Names a window by its label. Copyable; it never keeps the window alive, and its calls fail
// with kWindowNotFound once the window is gone.
class WindowHandle {
 public:
  WindowHandle(std::weak_ptr<AppCore> app, std::string label) : app_(std::move(app)), label_(std::move(label)) {}

  const std::string& label() const { return label_; }

  // Asks for the window to be shown; done once posted. Any thread.
  Status show() const;

  // Window state, each asked of the window manager on the main thread in the order sent and done
  // once posted; kWindowNotFound when the window is gone, kLoopClosed once the loop has ended.
  // The window manager has the last word (it may refuse, and a minimum size still holds).
  // Any thread.
  Status set_fullscreen(bool on) const;
  Status maximize() const;
  Status unmaximize() const;
  // The size of the web view's area, without the window manager's frame.
  Status set_inner_size(LogicalSize size) const;
  // Centres the window's frame in the work area of its monitor, at the size last asked for.
  Status center() const;
  // Brings the window to the front with the keyboard focus (showing it if it is hidden).
  Status focus() const;
  // Closes the window as the user's close button does.
  Status close() const;
  // The window manager's frame (title bar and borders) on or off.
  Status set_decorated(bool on) const;

  // The address of the document the web view shows (nothing before the first one commits): an
  // address still being loaded or redirected to is not it yet. Waits for the main thread when
  // called elsewhere. Any thread.
  LayerResult<std::optional<std::string>> current_url() const;

  // Turns on WebRTC and media streams in the web view; done once posted. Any thread.
  Status enable_media_streams() const;

  // Makes `handler` answer every permission request of the web view from now on, in place
  // of WebKit's default; done once posted. Any thread.
  Status set_permission_handler(PermissionHandler handler) const;

  // Clears the browsing data of the web view's website data manager: cookies, storage and caches
  // of every site. Done once posted; the clearing itself finishes later. Any thread.
  Status clear_browsing_data() const;

  // Loads `url` in the web view as the parser wrote it. A load asked for after clear_browsing_data
  // starts only once that clearing has finished, so it carries none of the cleared data. Done once
  // posted. Any thread.
  Status load_url(const weburl::Url& url) const;

  // Told when the window gains (true) or loses (false) the keyboard focus. Runs on the main thread.
  using FocusHook = std::function<void(bool focused)>;

  // Calls `hook` at every focus change of the window from now on, for as long as the window lives.
  // Done once posted. Any thread.
  Status watch_focus(FocusHook hook) const;

 private:
  std::weak_ptr<AppCore> app_;
  std::string label_;
};

}  // namespace shell
