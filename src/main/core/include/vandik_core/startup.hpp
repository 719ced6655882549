#pragma once
// Start-up decisions taken before any window exists: flags, web-view environment, start address.

#include <span>
#include <string>
#include <string_view>

#include "vandik_core/panel_host.hpp"

namespace vandik {

enum class StartMode {
  kWindow,       // no flag: the windowed shell
  kSigninState,  // --vandik-signin-state (wins over --vandik-signout)
  kSignout,      // --vandik-signout
};

// Scans every argument, argument 0 included, for an exact flag. Arguments are raw bytes:
// one that is not valid UTF-8 is never a flag. Pure: any thread.
StartMode scan_flags(std::span<const std::string> args);

// Sets WEBKIT_DISABLE_DMABUF_RENDERER and WEBKIT_DISABLE_COMPOSITING_MODE to "1" where unset.
// Writes the environment: call on the main thread before any other thread exists.
void apply_webview_env_defaults();

// The start address: argument 1 exactly as written when it is an https address on the panel
// host, else a copy of the panel address. Later arguments are ignored. Pure: any thread.
std::string choose_start_address(std::span<const std::string> args, const PanelHost& panel);

// True when a window address is opened as a web address: its first four bytes are exactly "http".
// No parsing, so an upper-case "HTTPS:" is not one (the window then shows the placeholder). Pure.
inline bool is_web_address(std::string_view address) { return address.substr(0, 4) == "http"; }

}  // namespace vandik
