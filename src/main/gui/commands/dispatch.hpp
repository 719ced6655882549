#pragma once
// The one handler of page calls: picks the arm by the command's whole name and runs it.

#include <span>
#include <string_view>

#include "command_arm.hpp"
#include "shell/app.hpp"
#include "shell/invoke.hpp"
#include "shell_runtime/runtime.hpp"

namespace vandik {

// Serves page calls from `arms` with the services setup hands it. Immutable once built.
class Dispatcher {
 public:
  // Any thread; `arms` must outlive the dispatcher (the command tables are constant).
  Dispatcher(std::span<const CommandArm> arms, CommandServices services);

  // Takes over `call` when its command has an arm and returns true: a synchronous arm has
  // answered it before this returns; an asynchronous one answers it later from a task spawned
  // detached on the services' runtime. Returns false, leaving `call` untouched, for any other
  // name; the window layer then rejects it as unknown. Main thread (the window layer's invoke
  // handler).
  bool dispatch(shell::PageCall&& call) const;

 private:
  std::span<const CommandArm> arms_;
  CommandServices services_;
};

// The process's shared runtime, posting to `app`'s main loop; built by the first call (setup's).
// Any thread.
shell::Runtime& shared_runtime(const shell::App& app);

// The arm serving exactly `name` (no trimming, no case folding), or nullptr. Any thread.
const CommandArm* find_arm(std::string_view name);

// Every arm, in the order of the registrations. Any thread; the table is constant.
std::span<const CommandArm> command_arms();

}  // namespace vandik
