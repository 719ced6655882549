#include "signin_arms.hpp"

#include <utility>

#include "own_page.hpp"
#include "vandik_signin/page_commands.hpp"

namespace vandik {
namespace {

shell_signin::OwnPageTest own_page_test(const CommandServices& services) {
  return [panel_host = services.panel_host](const shell::WindowHandle& window) {
    return is_own_page(window, panel_host);
  };
}

void state(const CommandServices& services, shell::PageCall&& call) {
  shell_signin::signin_state(std::move(call), own_page_test(services));
}

shell::Task<> mint(CommandServices services, shell::PageCall call) {
  return shell_signin::signin_mint(services.runtime, std::move(call), own_page_test(services));
}

shell::Task<> share(CommandServices services, shell::PageCall call) {
  return shell_signin::signin_share(services.runtime, std::move(call), own_page_test(services));
}

shell::Task<> forget(CommandServices services, shell::PageCall call) {
  return shell_signin::signin_forget(services.runtime, std::move(call));
}

shell::Task<> forget_here(CommandServices services, shell::PageCall call) {
  return shell_signin::signin_forget_here(services.runtime, std::move(call), own_page_test(services));
}

constexpr CommandArm kArms[] = {
    main_thread_arm("vandik_signin_state", &state),
    runtime_arm("vandik_signin_mint", &mint),
    runtime_arm("vandik_signin_share", &share),
    runtime_arm("vandik_signin_forget", &forget),
    runtime_arm("vandik_signin_forget_here", &forget_here),
};

}  // namespace

std::span<const CommandArm> signin_arms() { return kArms; }

}  // namespace vandik
