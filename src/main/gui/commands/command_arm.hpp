#pragma once
// One arm of the page command dispatcher: the command it serves and its body.

#include <string_view>

#include "../update_slot.hpp"
#include "shell/invoke.hpp"
#include "shell_runtime/runtime.hpp"
#include "shell_runtime/task.hpp"
#include "vandik_core/panel_host.hpp"

namespace vandik {

// What the arms use beyond their call, handed to the dispatcher by setup. An asynchronous arm
// gets a copy, so no task depends on how long the dispatcher lives.
struct CommandServices {
  shell::Runtime& runtime;   // the shared runtime: never destroyed
  UpdateSlot& update_slot;   // the application's state: lives as long as the application, which every call holds
  PanelHost panel_host;
};

// Where an arm's body runs.
enum class RunOn {
  kMainThread,  // at once, on the main thread that delivered the call
  kRuntime,     // in a task spawned detached on the services' runtime
};

// A synchronous body: decodes what it needs from the call and answers through `call.resolver`,
// once, before it returns. Main thread.
using SyncBody = void (*)(const CommandServices& services, shell::PageCall&& call);
// An asynchronous body: owns the call, decodes and answers it, once, from its task. Worker threads;
// windows only through the main loop.
using AsyncBody = shell::Task<> (*)(CommandServices services, shell::PageCall call);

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
