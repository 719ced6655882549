#include "dispatch.hpp"

#include <functional>
#include <utility>
#include <vector>

#include "gate_ready.hpp"
#include "open_app_window.hpp"
#include "signin_arms.hpp"
#include "speech.hpp"
#include "open_window.hpp"
#include "window_ctl.hpp"
#include "update.hpp"

namespace vandik {
namespace {

// Every command file registers its arms here; a name that no file registers is unknown.
constexpr std::span<const CommandArm> (*kRegistrations[])() = {
    &gate_ready_arms,
    &open_app_window_arms,
    &signin_arms,
    &speech_arms,
    &window_ctl_arms,
    &open_window_arms,
    &update_arms,
};

std::vector<CommandArm> collect_arms() {
  std::vector<CommandArm> arms;
  for (auto registration : kRegistrations) {
    for (const CommandArm& arm : registration()) arms.push_back(arm);
  }
  return arms;
}

const CommandArm* find_in(std::span<const CommandArm> arms, std::string_view name) {
  for (const CommandArm& arm : arms) {
    if (arm.name == name) return &arm;
  }
  return nullptr;
}

// The shared runtime reaches windows through the application's main loop; a closure posted
// after the loop has ended is destroyed unrun, which answers its call with the layer's
// "no answer" rejection.
shell::Runtime& shared_runtime(const shell::App& app) {
  return shell::Runtime::shared([proxy = app.proxy()](std::function<void()> closure) {
    (void)proxy.post(std::move(closure));
  });
}

bool dispatch_in(shell::PageCall&& call, std::span<const CommandArm> arms,
                 const std::function<shell::Runtime&(const shell::App&)>& runtime_of) {
  const CommandArm* arm = find_in(arms, call.command);
  if (arm == nullptr) return false;
  switch (arm->run) {
    case RunOn::kMainThread:
      arm->sync_body(std::move(call));
      break;
    case RunOn::kRuntime: {
      shell::Runtime& runtime = runtime_of(call.app);
      // The task owns the call from here; it has not run when spawn returns.
      runtime.spawn(arm->async_body(runtime, std::move(call)));
      break;
    }
  }
  return true;
}

}  // namespace

std::span<const CommandArm> command_arms() {
  static const std::vector<CommandArm> arms = collect_arms();
  return arms;
}

const CommandArm* find_arm(std::string_view name) { return find_in(command_arms(), name); }

bool dispatch_page_command(shell::PageCall&& call) { return dispatch_in(std::move(call), command_arms(), &shared_runtime); }

bool dispatch_for_testing(shell::PageCall&& call, std::span<const CommandArm> arms, shell::Runtime& runtime) {
  return dispatch_in(std::move(call), arms, [&runtime](const shell::App&) -> shell::Runtime& { return runtime; });
}

}  // namespace vandik
