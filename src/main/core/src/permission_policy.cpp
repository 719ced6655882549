#include "vandik_core/permission_policy.hpp"

#include "vandik_core/startup.hpp"
#include "weburl/url.hpp"

namespace vandik {

std::optional<std::string> permission_host(std::string_view start_address) {
  if (!is_web_address(start_address)) return std::nullopt;
  const auto url = weburl::parse(start_address);
  if (!url || !url->has_host() || url->hostname().empty()) return std::nullopt;
  return url->hostname();
}

PermissionAnswer decide_permission(std::optional<std::string_view> page_uri,
                                   const std::optional<std::string>& captured_host, PermissionKind kind) {
  if (!page_uri || !captured_host) return PermissionAnswer::kDeny;
  const auto url = weburl::parse(*page_uri);
  if (!url || !url->has_host()) return PermissionAnswer::kDeny;
  const std::string host = url->hostname();
  // Exact bytes: no case folding, no port.
  if (host.empty() || host != *captured_host) return PermissionAnswer::kDeny;
  // The scheme is not compared: WebKit itself keeps camera, microphone and location from pages
  // that are not secure contexts, before any request reaches this decision.

  PermissionAnswer answer = PermissionAnswer::kDeny;
  switch (kind) {
    case PermissionKind::kGeolocation:
    case PermissionKind::kUserMedia:
      answer = PermissionAnswer::kAllow;
      break;
    case PermissionKind::kOther:
      answer = PermissionAnswer::kDeny;
      break;
  }
  return answer;
}

}  // namespace vandik
