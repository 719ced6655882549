/*
 * Translates between asset paths, addresses on the asset origin and lookup keys, and picks a media
 * type from a key's extension. Input that names no asset gives an empty optional, while an unknown
 * extension still gets a generic type.
 */
#include "asset_paths.hpp"

#include <array>
#include <utility>

#include "weburl/url.hpp"

namespace shell {

std::optional<std::string> asset_address(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return std::nullopt;
  std::string address(kAssetOrigin);
  address += '/';
  address += path;
  return address;
}

std::optional<std::string> asset_key_for_uri(std::string_view uri) {
  std::optional<weburl::Url> url = weburl::parse(uri);
  if (!url || url->scheme() != kAssetScheme || url->hostname() != "localhost" || !url->port().empty()) {
    return std::nullopt;
  }
  // Usernames and passwords have no meaning here; refusing them keeps one address per asset.
  if (!url->username().empty() || !url->password().empty()) return std::nullopt;
  std::string path = url->pathname();
  if (path.empty() || path == "/") return std::string("/index.html");
  return path;
}

std::string_view asset_mime_type(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
  }};
  // The last segment is cut out first so that a dot in a directory does not count: "/v1.2/readme"
  // has no extension, and "/app.min.js" has ".js". The match is case-sensitive, so ".PNG" falls
  // through to the generic type.
  const std::size_t slash = key.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view extension = name.substr(dot);
    for (const auto& [suffix, type] : kTypes) {
      if (extension == suffix) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace shell
