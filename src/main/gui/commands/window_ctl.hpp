#pragma once
// vandik_window_ctl: the page changes the window it runs in (size, frame, maximized, fullscreen,
// front, close).

#include <span>

#include "command_arm.hpp"

namespace vandik {

// The arm of vandik_window_ctl. Any thread; the table is constant.
std::span<const CommandArm> window_ctl_arms();

}  // namespace vandik
