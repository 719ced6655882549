#include "vandik_config/settings.hpp"

namespace vandik::config {

// The values come from the CMake cache of the build; there is no run-time override.
std::string_view panel_address() { return VANDIK_PANEL_ADDRESS; }
std::string_view platform_host() { return VANDIK_PLATFORM_HOST; }
std::string_view second_host() { return VANDIK_SECOND_HOST; }
std::string_view platform_domain() { return VANDIK_PLATFORM_DOMAIN; }
std::string_view platform_origin() { return VANDIK_PLATFORM_ORIGIN; }

}  // namespace vandik::config
