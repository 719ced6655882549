#pragma once
// The command tables that the access list and the capability are derived from.

#include <span>
#include <string_view>

namespace vandik::config {

// The shell's own page commands, served by the dispatcher or only granted.
std::span<const std::string_view> page_commands();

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
