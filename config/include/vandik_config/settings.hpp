#pragma once
// Build settings, fixed when the program is compiled. Nothing at run time can change them.

#include <string_view>

namespace vandik::config {

// The compiled-in panel address: the default start address.
std::string_view panel_address();
// The platform host (the panel address's host), its second named host, and the platform's domain.
std::string_view platform_host();
std::string_view second_host();
std::string_view platform_domain();
// "https://" + platform host.
std::string_view platform_origin();

}  // namespace vandik::config
