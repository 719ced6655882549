// Whatever text arrives as an Origin, an admitted one is exactly https://<host> with the host
// being the platform host, the second host, or a proper sub-domain of the platform domain.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell_appcontext/gate.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool plain_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80 || c == '*' || c == '!' || c == '$' || c == '&' || c == '\'' ||
         c == '(' || c == ')' || c == '+' || c == ',' || c == ';' || c == '=' || c == '~' || c == '"' || c == '`' ||
         c == '{' || c == '}';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const shell::UrlPattern kPatterns[] = {*shell::parse_url_pattern("https://app.vandik.io"),
                                                *shell::parse_url_pattern("https://vandik.io"),
                                                *shell::parse_url_pattern("https://*.vandik.io")};
  const std::string_view origin(reinterpret_cast<const char*>(data), size);
  for (int i = 0; i < 3; ++i) {
    if (!shell::origin_matches(kPatterns[i], origin)) continue;
    check(origin.starts_with("https://"));
    const std::string_view host = origin.substr(8);
    for (char c : host) check(plain_host_char(c));
    if (i == 0) check(host == "app.vandik.io");
    if (i == 1) check(host == "vandik.io");
    if (i == 2) check(host.size() > 10 && host.ends_with(".vandik.io") && host[0] != '.');
  }
  shell::Capability capability;
  capability.emplace("c", std::vector<shell::ResolvedCommand>{
                              {shell::ExecutionContext::remote(kPatterns[2]), {"main", "private-*"}, {}, std::nullopt}});
  const auto decision =
      shell::judge_call(capability, origin, shell::Caller{shell::CallerKind::kRemote, std::string(origin)}, "c");
  check(decision == shell::GateDecision::kRefused);  // a label is never also an admitted origin
  return 0;
}
