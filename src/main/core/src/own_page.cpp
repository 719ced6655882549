#include "vandik_core/own_page.hpp"

#include "vandik_config/settings.hpp"
#include "weburl/url.hpp"

namespace vandik {

bool is_own_page_for_testing(std::string_view window_label, std::optional<std::string_view> current_address,
                             std::string_view panel_address) {
  if (window_label != "main" || !current_address) return false;
  const auto panel = weburl::parse(panel_address);
  const auto current = weburl::parse(*current_address);
  if (!panel || !current) return false;
  return current->scheme() == "https" && current->has_host() && !current->hostname().empty() &&
         current->hostname() == panel->hostname();
}

bool is_own_page(std::string_view window_label, std::optional<std::string_view> current_address) {
  return is_own_page_for_testing(window_label, current_address, config::panel_address());
}

std::string_view error_text(OpenAppWindowError error) {
  std::string_view text;
  switch (error) {
    case OpenAppWindowError::kNoPanelAddress:
      text = "vandik_open_app_window: no panel address";
      break;
    case OpenAppWindowError::kBadAddress:
      text = "bad address";
      break;
    case OpenAppWindowError::kForeignHost:
      text = "foreign host refused";
      break;
  }
  return text;
}

shell::Result<std::string, OpenAppWindowError> open_app_window_address_for_testing(std::string_view url,
                                                                                   std::string_view panel_address) {
  using R = shell::Result<std::string, OpenAppWindowError>;
  const auto panel = weburl::parse(panel_address);
  if (!panel) return R::fail(OpenAppWindowError::kNoPanelAddress);
  const auto target = weburl::parse(url);
  if (!target) return R::fail(OpenAppWindowError::kBadAddress);
  if (target->scheme() != "https" || !target->has_host() || target->hostname().empty() ||
      target->hostname() != panel->hostname()) {
    return R::fail(OpenAppWindowError::kForeignHost);
  }
  // The child gets the parser's form, never the page's spelling of it.
  return R::ok(target->href());
}

shell::Result<std::string, OpenAppWindowError> open_app_window_address(std::string_view url) {
  return open_app_window_address_for_testing(url, config::panel_address());
}

}  // namespace vandik
