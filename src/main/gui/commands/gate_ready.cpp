#include "gate_ready.hpp"

#include <nlohmann/json.hpp>

#include "own_page.hpp"

namespace vandik {
namespace {

// Shows the calling window; it is neither focused, raised nor navigated.
void gate_open(const CommandServices& services, shell::PageCall&& call) {
  if (!is_own_page(call.window, services.panel_host)) {
    return call.resolver.reject("gate: not the application's own page");
  }
  const shell::Status shown = call.window.show();
  if (!shown) return call.resolver.reject(shown.error().message);
  call.resolver.resolve(nullptr);
}

// Only a signal: the answer tells the page whether it runs as the application's own page.
void app_ready(const CommandServices& services, shell::PageCall&& call) {
  if (!is_own_page(call.window, services.panel_host)) {
    return call.resolver.reject("ready: not the application's own page");
  }
  call.resolver.resolve(nullptr);
}

constexpr CommandArm kArms[] = {
    main_thread_arm("vandik_gate_open", &gate_open),
    main_thread_arm("vandik_gate_show", &gate_open),
    main_thread_arm("vandik_app_ready", &app_ready),
};

}  // namespace

std::span<const CommandArm> gate_ready_arms() { return kArms; }

}  // namespace vandik
