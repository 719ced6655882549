#include "bridge_request.hpp"

#include <glib.h>

#include "call_json.hpp"
#include "shell_appcontext/gate.hpp"

namespace shell {
namespace {

using Out = Result<AdmittedCall, BridgeRefusal>;

// Copying or writing out JSON recurses once per level, so a page's deeply nested value would
// overflow the stack of whichever thread handles it; no real call comes near this.
constexpr int kMaxJsonDepth = 1000;

Out refuse(int status, Rejection rejection, std::string_view command) {
  return Out::fail(BridgeRefusal{status, rejection_text(rejection, command)});
}

// The command name from the path: one segment, percent-decoded, no NUL. The URL carries
// nothing else, and nothing in it says who is calling.
std::optional<std::string> command_from_path(std::string_view path) {
  if (path.size() < 2 || path.front() != '/') return std::nullopt;
  const std::string encoded(path.substr(1));
  if (encoded.find('/') != std::string::npos) return std::nullopt;
  gchar* decoded = g_uri_unescape_string(encoded.c_str(), nullptr);
  if (decoded == nullptr) return std::nullopt;
  std::string command(decoded);
  g_free(decoded);
  if (command.empty()) return std::nullopt;
  return command;
}

}  // namespace

Out admit_bridge_request(const BridgeRequest& request, const Capability& capability, std::string_view local_origin) {
  // No command name has been read yet: the refusals before the gate name none.
  if (!request.method || *request.method != "POST") return refuse(405, Rejection::kNotAllowed, "");
  // A no-cors fetch or an <img> sends no Origin: such a caller cannot be judged.
  if (!request.origin) return refuse(403, Rejection::kNotAllowed, "");
  if (!request.body || request.body->empty()) return refuse(400, Rejection::kMalformedCall, "");
  std::optional<std::string> command = request.path ? command_from_path(*request.path) : std::nullopt;
  if (!command) return refuse(400, Rejection::kMalformedCall, "");
  if (!request.label) return refuse(403, Rejection::kNotAllowed, *command);

  Caller caller = caller_from_origin(request.origin, local_origin);
  switch (judge_call(capability, *request.label, caller, *command)) {
    case GateDecision::kAllowed:
      break;
    case GateDecision::kUnknownCommand:
    case GateDecision::kRefused:
      // Not granted at all and granted to others look the same to the page.
      return refuse(403, Rejection::kNotAllowed, *command);
  }

  const std::vector<std::uint8_t>& body = *request.body;
  const auto* payload = reinterpret_cast<const char*>(body.data()) + 1;
  const std::size_t size = body.size() - 1;
  switch (body.front()) {
    case 'J': {
      std::optional<nlohmann::json> value = parse_call_json(std::string_view(payload, size), kMaxJsonDepth);
      if (!value) return refuse(400, Rejection::kMalformedCall, *command);
      return Out::ok(AdmittedCall{*command, std::move(caller), CallArguments(*command, std::move(*value))});
    }
    case 'B':
      return Out::ok(AdmittedCall{*command, std::move(caller),
                                  CallArguments(*command, std::vector<std::uint8_t>(body.begin() + 1, body.end()))});
    default:
      return refuse(400, Rejection::kMalformedCall, *command);
  }
}

}  // namespace shell
