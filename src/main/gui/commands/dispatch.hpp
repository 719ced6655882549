#pragma once
// The one handler of page calls: picks the arm by the command's whole name and runs it.

#include <span>
#include <string_view>

#include "command_arm.hpp"
#include "shell/invoke.hpp"
#include "shell_runtime/runtime.hpp"

namespace vandik {

// Takes over `call` when its command has an arm and returns true: a synchronous arm has answered
// it before this returns; an asynchronous one answers it later from a detached task on the shared
// runtime (built on first use). Returns false, leaving `call` untouched, for any other name; the
// window layer then rejects it as unknown. Main thread (the window layer's invoke handler).
bool dispatch_page_command(shell::PageCall&& call);

// As dispatch_page_command, over `arms`, spawning asynchronous arms on `runtime`. Main thread.
bool dispatch_for_testing(shell::PageCall&& call, std::span<const CommandArm> arms, shell::Runtime& runtime);

// The arm serving exactly `name` (no trimming, no case folding), or nullptr. Any thread.
const CommandArm* find_arm(std::string_view name);

// Every arm, in the order of the registrations. Any thread; the table is constant.
std::span<const CommandArm> command_arms();

}  // namespace vandik
