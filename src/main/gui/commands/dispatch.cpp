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

}  // namespace

std::span<const CommandArm> command_arms() {
  static const std::vector<CommandArm> arms = collect_arms();
  return arms;
}

const CommandArm* find_arm(std::string_view name) { return find_in(command_arms(), name); }

// The shared runtime reaches windows through the application's main loop; a closure posted
// after the loop has ended is destroyed unrun, which answers its call with the layer's
// "no answer" rejection.
shell::Runtime& shared_runtime(const shell::App& app) {
  return shell::Runtime::shared([proxy = app.proxy()](std::function<void()> closure) {
    (void)proxy.post(std::move(closure));
  });
}

Dispatcher::Dispatcher(std::span<const CommandArm> arms, CommandServices services)
    : arms_(arms), services_(std::move(services)) {}

bool Dispatcher::dispatch(shell::PageCall&& call) const {
  const CommandArm* arm = find_in(arms_, call.command);
  if (arm == nullptr) return false;
  switch (arm->run) {
    case RunOn::kMainThread:
      arm->sync_body(services_, std::move(call));
      break;
    case RunOn::kRuntime:
      // The task owns the call and its copy of the services from here; it has not run when
      // spawn returns.
      services_.runtime.spawn(arm->async_body(services_, std::move(call)));
      break;
  }
  return true;
}

}  // namespace vandik
