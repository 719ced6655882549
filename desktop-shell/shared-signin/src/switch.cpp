#include "shared_signin/switch.hpp"

#include <cstdlib>

#include "shared_signin/text.hpp"

namespace signin {

bool shared_signin_enabled() {
  const char* value = std::getenv("VANDIK_SHARED_SIGNIN");
  if (value == nullptr || !is_valid_utf8(value)) return true;
  return trim_white_space(value) != "0";
}

}  // namespace signin
