#pragma once
// The platform's session hand-off address and the return path taken from a start address.

#include <string>
#include <string_view>

namespace signin {

// Bytes outside A-Z a-z 0-9 - . _ ~ become %XX (upper-case hex).
std::string percent_encode(std::string_view bytes);

// The path, query and fragment of an address; never empty, never starting with "//".
std::string return_path(std::string_view address);

// <platform origin>/api/sso/session?ticket=<ticket>&next=<next>, both percent-encoded.
std::string session_url(std::string_view ticket, std::string_view next);

}  // namespace signin
