#include "vandik_core/own_page.hpp"

#include "weburl/url.hpp"

namespace vandik {

bool is_own_page(std::string_view window_label, std::optional<std::string_view> current_address,
                 const PanelHost& panel) {
  if (window_label != "main" || !current_address) return false;
  const auto current = weburl::parse(*current_address);
  return current && panel.matches(*current);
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

shell::Result<std::string, OpenAppWindowError> open_app_window_address(std::string_view url, const PanelHost& panel) {
  using R = shell::Result<std::string, OpenAppWindowError>;
  if (!panel.known()) return R::fail(OpenAppWindowError::kNoPanelAddress);
  const auto target = weburl::parse(url);
  if (!target) return R::fail(OpenAppWindowError::kBadAddress);
  if (!panel.matches(*target)) return R::fail(OpenAppWindowError::kForeignHost);
  // The child gets the parser's form, never the page's spelling of it.
  return R::ok(target->href());
}

}  // namespace vandik
