#include "own_page.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "vandik_core/own_page.hpp"

namespace vandik {

bool is_own_page(const shell::WindowHandle& window, const PanelHost& panel_host) {
  // Asked of the window's web view, not of the calling frame: an iframe of the platform inside a
  // foreign page is no own page.
  const shell::LayerResult<std::optional<std::string>> address = window.current_url();
  if (!address || !address.value()) return false;
  return is_own_page(window.label(), std::optional<std::string_view>(*address.value()), panel_host);
}

}  // namespace vandik
