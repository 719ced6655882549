#pragma once
// Host parsing of the URL Standard: domains, IPv4, IPv6 and opaque hosts. Internal to weburl.

#include <optional>
#include <string>
#include <string_view>

namespace weburl::detail {

// The host parser; returns the host already serialised, or nothing on failure.
// `opaque` is true for the hosts of non-special schemes.
std::optional<std::string> parse_host(std::u32string_view input, bool opaque);

// Domain to ASCII with beStrict false (UTS #46 processing, then the forbidden domain code points).
std::optional<std::string> domain_to_ascii(std::u32string_view domain);

// The last steps of domain to ASCII: refuses an empty result or a forbidden domain code point.
std::optional<std::string> check_ascii_domain(std::string ascii);

}  // namespace weburl::detail
