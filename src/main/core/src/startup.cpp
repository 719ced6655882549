#include "vandik_core/startup.hpp"

#include <cstdlib>

#include "vandik_base/text.hpp"
#include "vandik_config/settings.hpp"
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

std::string choose_start_address_for_testing(std::span<const std::string> args, std::string_view panel_address) {
  std::string chosen(panel_address);
  if (args.size() < 2) return chosen;
  const std::string& candidate = args[1];
  if (!base::is_valid_utf8(candidate)) return chosen;
  const auto url = weburl::parse(candidate);
  const auto panel = weburl::parse(panel_address);
  if (!url || !panel) return chosen;
  // Hosts are compared as the parser serialises them; the text itself is handed on as typed.
  if (url->scheme() == "https" && url->has_host() && !url->hostname().empty() &&
      url->hostname() == panel->hostname()) {
    chosen = candidate;
  }
  return chosen;
}

std::string choose_start_address(std::span<const std::string> args) {
  return choose_start_address_for_testing(args, config::panel_address());
}

}  // namespace vandik
