#pragma once
// The newest signed-out marker value this process has acted on or taken as known, and the sign-in log line.

#include <atomic>
#include <cstdint>
#include <string_view>

namespace vandik::shell_signin {

// One per process, 0 at start. Written only by exchange (start-up, forget-here, the signed-out check);
// read only by the check. Any thread.
std::atomic<std::int64_t>& last_signed_out_at_seen();

// Writes "[vandik-signin] <message>" and a line feed to standard error, as one write. Never pass a
// token, ticket or hand-off address. Any thread.
void signin_log(std::string_view message);

}  // namespace vandik::shell_signin
