#pragma once
// The page side of the bridge, embedded at build time from page_bridge.js.

#include <string_view>

namespace shell {

// The script text that defines window.__VANDIK_SHELL__.
std::string_view page_bridge_script();

}  // namespace shell
