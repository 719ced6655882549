#pragma once
// Identity and settings of the application (private to the configuration library).

#include "shell_appcontext/app_context.hpp"

namespace vandik::config {

// Any thread; only allocates.
shell::AppConfig app_config();
shell::PackageInfo package_info();

}  // namespace vandik::config
