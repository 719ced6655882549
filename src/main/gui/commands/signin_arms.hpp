#pragma once
// The page's sign-in commands: vandik_signin_state, _mint, _share, _forget, _forget_here.

#include <span>

#include "command_arm.hpp"

namespace vandik {

// The arms of the sign-in commands. Any thread; the table is constant.
std::span<const CommandArm> signin_arms();

}  // namespace vandik
