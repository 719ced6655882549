#include "context_values.hpp"

#include "shell/invoke.hpp"

namespace vandik {

shell::Result<UpdateSlot*, std::string> update_slot_in(const shell::StateRegistry& state, std::string_view command) {
  using R = shell::Result<UpdateSlot*, std::string>;
  UpdateSlot* slot = state.lookup<UpdateSlot>();
  if (slot == nullptr) return R::fail(shell::missing_context_text(command, "update slot"));
  return R::ok(slot);
}

}  // namespace vandik
