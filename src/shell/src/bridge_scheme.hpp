#pragma once
// The page bridge: the scheme that carries page calls, the gate at its door, and the answers.

#include <memory>

#include "app_core.hpp"

namespace shell {

// Registers the bridge scheme on the core's web context (secure and CORS-enabled), serving
// calls for as long as `core` lives. Main thread; once per process.
void register_bridge_scheme(const std::shared_ptr<AppCore>& core);

}  // namespace shell
