// Whatever a page or WebKit puts into a bridge request, nothing is admitted unless it is a POST
// with an Origin, from a window whose label a pattern names, for a granted command, and an
// admitted origin is the local one or one the grant names.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bridge_request.hpp"
#include "shell_appcontext/gate.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr std::string_view kLocal = "vandik-app://localhost";

const shell::Capability& capability() {
  static const shell::Capability grant = [] {
    const std::vector<std::string> windows{"main", "vandik-battle-*", "private-*"};
    shell::Capability out;
    for (const char* name : {"vandik_app_ready", "plugin:window|inner_size", "plugin:event|emit"}) {
      out[name] = {{shell::ExecutionContext::local(), windows, {}, std::nullopt},
                   {shell::ExecutionContext::remote(*shell::parse_url_pattern("https://app.vandik.io")), windows, {},
                    std::nullopt},
                   {shell::ExecutionContext::remote(*shell::parse_url_pattern("https://*.vandik.io")), windows, {},
                    std::nullopt}};
    }
    return out;
  }();
  return grant;
}

// Fields separated by 0xff; a field that is just 0xfe is absent.
std::vector<std::optional<std::string>> fields(std::string_view input) {
  std::vector<std::optional<std::string>> out;
  std::size_t start = 0;
  while (out.size() < 5) {
    const std::size_t end = input.find('\xff', start);
    std::string_view field = input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    out.push_back(field == "\xfe" ? std::nullopt : std::optional<std::string>(field));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  out.resize(5);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto f = fields(std::string_view(reinterpret_cast<const char*>(data), size));
  shell::BridgeRequest request;
  request.method = f[0];
  request.origin = f[1];
  request.path = f[2];
  if (f[3]) request.body = std::vector<std::uint8_t>(f[3]->begin(), f[3]->end());
  request.label = f[4];

  auto admitted = shell::admit_bridge_request(request, capability(), kLocal);
  if (!admitted) {
    check(!admitted.error().text.empty());
    return 0;
  }
  const shell::AdmittedCall& call = admitted.value();
  check(request.method == std::optional<std::string>("POST"));
  check(request.origin.has_value() && *request.origin != "null");
  check(request.body.has_value() && !request.body->empty());
  check(capability().count(call.command) == 1);
  check(request.label.has_value() && shell::judge_call(capability(), *request.label, call.caller, call.command) ==
                                         shell::GateDecision::kAllowed);
  if (call.caller.kind == shell::CallerKind::kLocal) {
    check(*request.origin == kLocal);
  } else {
    check(shell::origin_matches(*shell::parse_url_pattern("https://app.vandik.io"), *request.origin) ||
          shell::origin_matches(*shell::parse_url_pattern("https://*.vandik.io"), *request.origin));
  }
  return 0;
}
