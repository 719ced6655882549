#pragma once
// The framework's command groups, that the access list's core manifests are built from.

#include <span>
#include <string>
#include <string_view>

namespace vandik::config {

// The shell's own manifest, and the one a permission identifier without a manifest prefix names.
inline constexpr std::string_view kAppAclKey = "__app-acl__";

// "allow-" or "deny-" and the command with '-' for '_'. Any thread.
std::string allow_permission(std::string_view command);
std::string deny_permission(std::string_view command);

// One built-in command group of the window layer.
struct FrameworkGroup {
  std::string_view name;                        // "window", ...
  std::span<const std::string_view> defaults;   // granted through the group's default set
  std::span<const std::string_view> ungranted;  // declared, never granted (window-changing)
};

// The nine groups in key order ("app" ... "window").
std::span<const FrameworkGroup> framework_groups();

// The order in which the `core` manifest's default set lists the group defaults.
std::span<const std::string_view> core_default_order();

}  // namespace vandik::config
