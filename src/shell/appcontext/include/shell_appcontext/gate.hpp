#pragma once
// The capability gate: judges one page call before any handler sees it. Deny by default.
// It judges the origin of the frame that made the call, never the window's current address.

#include <optional>
#include <string>
#include <string_view>

#include "shell_appcontext/capability.hpp"

namespace shell {

enum class CallerKind {
  kLocal,   // the frame is served by the application's own asset scheme
  kRemote,  // any other frame; judged by its origin
};

struct Caller {
  CallerKind kind = CallerKind::kRemote;
  // The Origin header exactly as WebKit sent it; nothing when the request had none.
  std::optional<std::string> origin;
};

// Classifies a call by the Origin header alone: Local exactly when it is `local_origin`, the
// serialised origin of the application's own asset scheme (never "null"); Remote otherwise, carrying the header.
// Never classify by the window's current address. Pure: any thread.
Caller caller_from_origin(std::optional<std::string> origin_header, std::string_view local_origin);

enum class GateDecision {
  kAllowed,
  kUnknownCommand,  // the command is not a key of the capability
  kRefused,         // the key exists but no entry matches the window and the caller
};

// The verdict for `command` called from window `window_label` by `caller`. Pure: any thread.
GateDecision judge_call(const Capability& capability, std::string_view window_label, const Caller& caller,
                        std::string_view command);

// Glob match over bytes: '*' matches any run (also empty); every other byte matches itself. Any thread.
bool glob_match(std::string_view pattern, std::string_view text);

// True when `origin` is a serialised web origin ("scheme://host[:port]", as WebKit sends it)
// that `pattern` admits. "null", an unparsable text or anything beyond the origin is refused. Any thread.
bool origin_matches(const UrlPattern& pattern, std::string_view origin);

}  // namespace shell
