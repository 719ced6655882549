#include <charconv>
#include <string>

#include "shell_appcontext/capability.hpp"
#include "weburl/url.hpp"

namespace shell {

std::optional<UrlPattern> parse_url_pattern(std::string_view text) {
  constexpr std::string_view kSeparator = "://";
  constexpr std::string_view kWildcard = "*.";
  const auto sep = text.find(kSeparator);
  if (sep == std::string_view::npos) return std::nullopt;

  UrlPattern pattern;
  pattern.text = std::string(text);
  std::string concrete(text);
  if (text.substr(sep + kSeparator.size(), kWildcard.size()) == kWildcard) {
    pattern.any_subdomain = true;
    concrete.erase(sep + kSeparator.size(), kWildcard.size());
  }
  // The host and port go through the URL parser so that the pattern's host is compared in the
  // same serialised form as the origins it is matched against.
  const auto url = weburl::parse(concrete);
  if (!url || !url->has_host() || url->hostname().empty()) return std::nullopt;
  // A '*' is a valid domain byte to the parser, but in a pattern it may only lead.
  if (url->hostname().find('*') != std::string::npos) return std::nullopt;
  // Only a bare origin in serialised form is a pattern: no user, path, query, fragment or odd spelling.
  if (concrete != url->scheme() + "://" + url->host()) return std::nullopt;

  pattern.scheme = url->scheme();
  pattern.host = url->hostname();
  const std::string port = url->port();
  if (!port.empty()) {
    std::uint16_t value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc() || end != port.data() + port.size()) return std::nullopt;
    pattern.port = value;
  }
  return pattern;
}

}  // namespace shell
