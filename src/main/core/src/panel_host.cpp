#include "vandik_core/panel_host.hpp"

namespace vandik {

PanelHost::PanelHost(std::string_view panel_address) : panel_address_(panel_address) {
  if (const std::optional<weburl::Url> panel = weburl::parse(panel_address)) host_ = panel->hostname();
}

bool PanelHost::matches(const weburl::Url& address) const {
  // Hosts are compared as the parser serialises them, never as the page spelled them; an empty
  // host (a panel address without one) matches nothing.
  return host_ && address.scheme() == "https" && address.has_host() && !address.hostname().empty() &&
         address.hostname() == *host_;
}

}  // namespace vandik
