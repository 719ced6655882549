#pragma once
// vandik_open_app_window: a further copy of the shell on another address of the panel host.

#include <span>

#include "command_arm.hpp"

namespace vandik {

// The arm of vandik_open_app_window. Any thread; the table is constant.
std::span<const CommandArm> open_app_window_arms();

}  // namespace vandik
