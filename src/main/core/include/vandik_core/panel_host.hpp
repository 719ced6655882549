#pragma once
// "https on the panel host": the one rule that says whether an address belongs to the panel.

#include <optional>
#include <string>
#include <string_view>

#include "weburl/url.hpp"

namespace vandik {

// The panel address the build names, and its host as the URL parser writes it. Built once at
// start-up from the compiled-in panel address and handed to every rule that asks whether an
// address is the panel's, so that none of them reads the settings itself. An immutable value:
// copy it freely, read it from any thread.
class PanelHost {
 public:
  // Keeps `panel_address` as given; one that does not parse names no host (a broken build).
  explicit PanelHost(std::string_view panel_address);

  // The panel address exactly as given.
  const std::string& panel_address() const { return panel_address_; }

  // False when the panel address does not parse; no address is then on the panel host.
  bool known() const { return host_.has_value(); }

  // True when `address` is https with a non-empty host equal to the panel's, both as the parser
  // writes them (letter case and percent-encoding do not count; a trailing dot does). Port, user
  // information, path, query and fragment are not compared.
  bool matches(const weburl::Url& address) const;

 private:
  std::string panel_address_;
  std::optional<std::string> host_;  // the parsed panel address's host, "" when it has none
};

}  // namespace vandik
