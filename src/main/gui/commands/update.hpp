#pragma once
// Self-update: vandik_update_begin, vandik_update_chunk, vandik_update_install.

#include <span>

#include "command_arm.hpp"
#include "shell/app.hpp"

namespace vandik {

// The arms of the update commands. Any thread; the table is constant.
std::span<const CommandArm> update_arms();

// The delayed exit after an installer has started: waits 0.9 s, then asks the loop to end with
// status 0, or ends the process with 0 at once when the loop cannot be asked. Its own thread.
void delayed_exit_thread_body(shell::App app);

}  // namespace vandik
