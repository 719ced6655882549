/*
 * Reads an environment switch that is off just for 0 after trimming; unset or invalid UTF-8 means
 * on.
 */
#include "shared_signin/switch.hpp"

#include <cstdlib>

#include "vandik_base/text.hpp"

namespace signin {

bool shared_signin_enabled() {
  const char* value = std::getenv("VANDIK_SHARED_SIGNIN");
  if (value == nullptr || !base::is_valid_utf8(value)) return true;
  return base::trim_white_space(value) != "0";
}

}  // namespace signin
