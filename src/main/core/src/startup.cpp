#include "vandik_core/startup.hpp"

#include <cstdlib>

#include "vandik_base/text.hpp"
#include "weburl/url.hpp"

namespace vandik {

StartMode scan_flags(std::span<const std::string> args) {
  bool state = false;
  bool signout = false;
  for (const std::string& arg : args) {
    // Arguments are read as text: bytes that are not UTF-8 are never a flag.
    if (!base::is_valid_utf8(arg)) continue;
    if (arg == "--vandik-signin-state") state = true;
    if (arg == "--vandik-signout") signout = true;
  }
  if (state) return StartMode::kSigninState;
  if (signout) return StartMode::kSignout;
  return StartMode::kWindow;
}

void apply_webview_env_defaults() {
  // overwrite = 0: a variable that is set, even to "", keeps its value.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
}

std::string choose_start_address(std::span<const std::string> args, const PanelHost& panel) {
  std::string chosen(panel.panel_address());
  if (args.size() < 2) return chosen;
  const std::string& candidate = args[1];
  if (!base::is_valid_utf8(candidate)) return chosen;
  // The text itself is handed on as typed; only its host was judged.
  const auto url = weburl::parse(candidate);
  if (url && panel.matches(*url)) chosen = candidate;
  return chosen;
}

}  // namespace vandik
