#pragma once

namespace signin {

// The sign-in switch: off only when VANDIK_SHARED_SIGNIN, trimmed, is exactly "0".
// Reads the environment at each call (never cached); any thread.
bool shared_signin_enabled();

}  // namespace signin
