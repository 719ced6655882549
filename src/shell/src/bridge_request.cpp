#include "bridge_request.hpp"

#include <glib.h>

#include <algorithm>
#include <memory>

#include "call_json.hpp"
#include "handles.hpp"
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
  const GlibMemory<> decoded(g_uri_unescape_string(encoded.c_str(), nullptr));
  if (!decoded) return std::nullopt;
  std::string command(decoded.get());
  if (command.empty()) return std::nullopt;
  return command;
}

// GLib's decoder skips what is not base64; a call is strict base64 or malformed.
bool is_base64(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  const std::size_t data = text.find_last_not_of('=') + 1;
  if (text.size() - data > 2) return false;
  return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(data), [](char c) {
    return g_ascii_isalnum(c) || c == '+' || c == '/';
  });
}

std::optional<CallArguments> decode_payload(const std::string& command, std::string_view payload) {
  const std::string_view rest = payload.substr(1);
  switch (payload.front()) {
    case 'J': {
      const Bytes bytes(g_uri_unescape_bytes(rest.data(), static_cast<gssize>(rest.size()), nullptr, nullptr));
      if (!bytes) return std::nullopt;
      gsize size = 0;
      const auto* text = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
      std::optional<nlohmann::json> value = parse_call_json(std::string_view(text, size), kMaxJsonDepth);
      if (!value) return std::nullopt;
      return CallArguments(command, std::move(*value));
    }
    case 'B': {
      if (!is_base64(rest)) return std::nullopt;
      const std::string encoded(rest);
      gsize size = 0;
      const GlibMemory<guchar> data(g_base64_decode(encoded.c_str(), &size));
      return CallArguments(command, std::vector<std::uint8_t>(data.get(), data.get() + size));
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

Out admit_bridge_request(const BridgeRequest& request, const Capability& capability, std::string_view local_origin) {
  // No command name has been read yet: the refusals before the gate name none.
  if (!request.method || *request.method != "POST") return refuse(405, Rejection::kNotAllowed, "");
  // A no-cors fetch or an <img> sends no Origin: such a caller cannot be judged.
  if (!request.origin) return refuse(403, Rejection::kNotAllowed, "");
  if (!request.call || request.call->empty()) return refuse(400, Rejection::kMalformedCall, "");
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

  if (request.call->size() > kMaxCallSize) return refuse(413, Rejection::kCallTooLarge, *command);
  std::optional<CallArguments> arguments = decode_payload(*command, *request.call);
  if (!arguments) return refuse(400, Rejection::kMalformedCall, *command);
  return Out::ok(AdmittedCall{*command, std::move(caller), std::move(*arguments)});
}

}  // namespace shell
