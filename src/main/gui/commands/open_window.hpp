#pragma once
// vandik_open_window: a further window of this process on the panel host, or an open one brought
// to the front.

#include <span>

#include "command_arm.hpp"

namespace vandik {

// The arm of vandik_open_window. Any thread; the table is constant.
std::span<const CommandArm> open_window_arms();

}  // namespace vandik
