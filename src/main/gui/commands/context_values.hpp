#pragma once
// Context values of a page call that come from the application, not from the page.

#include <string>
#include <string_view>

#include "../update_slot.hpp"
#include "shell/state.hpp"
#include "shell_appcontext/result.hpp"

namespace vandik {

// The update slot that setup registered, or the text `command` is rejected with when none is.
// Any thread; the slot lives as long as `state`.
shell::Result<UpdateSlot*, std::string> update_slot_in(const shell::StateRegistry& state, std::string_view command);

}  // namespace vandik
