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

// The request header that carries a call's payload. The request body is never read: WebKit's
// accessor for it crashes the UI process on a body holding a Blob or File (it resolves blob
// references through a registry that exists only in the web and network processes), and a page
// may send any body it likes.
inline constexpr std::string_view kCallHeader = "Vandik-Call";

// The most a call's payload may carry, as sent (encoded). The largest real call, an update chunk
// of 1 MiB as base64 text, is about 1.4 MB.
inline constexpr std::size_t kMaxCallSize = 4 * 1024 * 1024;

// A request as WebKit handed it over. `label` is the label the layer registered for the
// requesting web view (nothing when the view is none of its windows).
struct BridgeRequest {
  std::optional<std::string> method;
  std::optional<std::string> origin;  // the Origin header of the calling frame
  std::optional<std::string> path;    // "/" + the percent-encoded command name
  // The call header: 'J' + percent-encoded JSON text, or 'B' + base64 bytes. A view of WebKit's
  // copy, so that an oversized one is refused without another copy being made.
  std::optional<std::string_view> call;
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

// Judges `request`: method POST, an Origin, a payload, a command name, a known window, the gate,
// the payload's size, and only then its content ('J' + JSON text nested at most 1000 deep, or
// 'B' + raw bytes).
Result<AdmittedCall, BridgeRefusal> admit_bridge_request(const BridgeRequest& request, const Capability& capability,
                                                         std::string_view local_origin);

}  // namespace shell
