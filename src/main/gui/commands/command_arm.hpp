#pragma once
// One arm of the page command dispatcher: the command it serves and its body.

#include <string_view>

#include "shell/invoke.hpp"
#include "shell_runtime/runtime.hpp"
#include "shell_runtime/task.hpp"

namespace vandik {

// Where an arm's body runs.
enum class RunOn {
  kMainThread,  // at once, on the main thread that delivered the call
  kRuntime,     // in a task spawned detached on the shared runtime
};

// A synchronous body: decodes what it needs from the call and answers through `call.resolver`,
// once, before it returns. Main thread.
using SyncBody = void (*)(shell::PageCall&& call);
// An asynchronous body: owns the call, decodes and answers it, once, from its task. Worker threads;
// windows only through the main loop.
using AsyncBody = shell::Task<> (*)(shell::Runtime& runtime, shell::PageCall call);

struct CommandArm {
  std::string_view name;  // matched whole, byte for byte
  RunOn run;
  SyncBody sync_body;    // set for kMainThread
  AsyncBody async_body;  // set for kRuntime
};

// The arm of a synchronous command. Any thread.
constexpr CommandArm main_thread_arm(std::string_view name, SyncBody body) {
  return CommandArm{name, RunOn::kMainThread, body, nullptr};
}

// The arm of an asynchronous command. Any thread.
constexpr CommandArm runtime_arm(std::string_view name, AsyncBody body) {
  return CommandArm{name, RunOn::kRuntime, nullptr, body};
}

}  // namespace vandik
