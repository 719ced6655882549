#pragma once
// Admission of one request on the bridge scheme: everything about it that can be judged without
// WebKit, in the order the checks must run. Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/invoke.hpp"
#include "shell_appcontext/capability.hpp"
#include "shell_appcontext/result.hpp"

namespace shell {

// The scheme that carries page calls, and where the page-side global sends them.
inline constexpr std::string_view kBridgeScheme = "vandik-ipc";

// A request as WebKit handed it over. `label` is the label the layer registered for the
// requesting web view (nothing when the view is none of its windows).
struct BridgeRequest {
  std::optional<std::string> method;
  std::optional<std::string> origin;  // the Origin header of the calling frame
  std::optional<std::string> path;    // "/" + the percent-encoded command name
  std::optional<std::vector<std::uint8_t>> body;
  std::optional<std::string> label;
};

// A request that is not to run, and how to answer it.
struct BridgeRefusal {
  int status = 403;
  std::string text;  // the rejection text
};

struct AdmittedCall {
  std::string command;
  Caller caller;
  CallArguments arguments;
};

// Judges `request`: method POST, an Origin, a body, a known window, a command name, the gate,
// and only then the body's payload ('J' + JSON text nested at most 1000 deep, or 'B' + raw bytes).
Result<AdmittedCall, BridgeRefusal> admit_bridge_request(const BridgeRequest& request, const Capability& capability,
                                                         std::string_view local_origin);

}  // namespace shell
