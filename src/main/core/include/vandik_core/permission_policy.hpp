#pragma once
// Camera, microphone and location for pages of the start address's host only.

#include <optional>
#include <string>
#include <string_view>

namespace vandik {

enum class PermissionKind {
  kGeolocation,
  kUserMedia,  // camera and/or microphone
  kOther,      // notifications, pointer lock, device information, ...
};

enum class PermissionAnswer { kAllow, kDeny };

// The host captured from the start address: nothing when it does not begin with the bytes "http",
// does not parse, or has no host. Pure: any thread.
std::optional<std::string> permission_host(std::string_view start_address);

// The answer to one web-view permission request from the page at `page_uri` (nothing: the view
// has no address). Pure: any thread.
PermissionAnswer decide_permission(std::optional<std::string_view> page_uri,
                                   const std::optional<std::string>& captured_host, PermissionKind kind);

}  // namespace vandik
