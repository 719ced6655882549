#pragma once
// The page's gate and ready signals: vandik_gate_open, vandik_gate_show, vandik_app_ready.

#include <span>

#include "command_arm.hpp"

namespace vandik {

// The arms of the gate and ready commands. Any thread; the table is constant.
std::span<const CommandArm> gate_ready_arms();

}  // namespace vandik
