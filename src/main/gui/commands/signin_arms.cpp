#include "signin_arms.hpp"

#include <utility>

#include "own_page.hpp"
#include "vandik_signin/page_commands.hpp"

namespace vandik {
namespace {

bool own_page(const shell::WindowHandle& window) { return is_own_page(window); }

void state(shell::PageCall&& call) { shell_signin::signin_state(std::move(call), &own_page); }

shell::Task<> mint(shell::Runtime& runtime, shell::PageCall call) {
  return shell_signin::signin_mint(runtime, std::move(call), &own_page);
}

shell::Task<> share(shell::Runtime& runtime, shell::PageCall call) {
  return shell_signin::signin_share(runtime, std::move(call), &own_page);
}

shell::Task<> forget(shell::Runtime& runtime, shell::PageCall call) {
  return shell_signin::signin_forget(runtime, std::move(call));
}

shell::Task<> forget_here(shell::Runtime& runtime, shell::PageCall call) {
  return shell_signin::signin_forget_here(runtime, std::move(call), &own_page);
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
