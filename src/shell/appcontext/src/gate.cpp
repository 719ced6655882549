#include "shell_appcontext/gate.hpp"

#include <charconv>
#include <string>

#include "weburl/url.hpp"

namespace shell {

namespace {

// A proper sub-domain: at least one non-empty label before ".domain", no empty label.
bool is_subdomain_of(std::string_view host, std::string_view domain) {
  if (host.size() < domain.size() + 2) return false;
  const std::string_view suffix = host.substr(host.size() - domain.size());
  if (suffix != domain || host[host.size() - domain.size() - 1] != '.') return false;
  const std::string_view labels = host.substr(0, host.size() - domain.size() - 1);
  return labels.front() != '.' && labels.back() != '.' && labels.find("..") == std::string_view::npos;
}

bool port_matches(const std::optional<std::uint16_t>& wanted, const std::string& port) {
  // The parser leaves the port empty when it is the scheme's default.
  if (!wanted) return port.empty();
  if (port.empty()) return false;
  std::uint16_t value = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  return ec == std::errc() && end == port.data() + port.size() && value == *wanted;
}

bool context_matches(const ExecutionContext& context, const Caller& caller) {
  bool matches = false;
  switch (context.kind) {
    case ContextKind::kLocal:
      matches = caller.kind == CallerKind::kLocal;
      break;
    case ContextKind::kRemote:
      switch (caller.kind) {
        case CallerKind::kLocal:
          matches = false;
          break;
        case CallerKind::kRemote:
          // A call without an Origin (a no-cors POST, an <img>) cannot be judged, so it is refused.
          matches = caller.origin.has_value() && context.pattern.has_value() &&
                    origin_matches(*context.pattern, *caller.origin);
          break;
      }
      break;
  }
  return matches;
}

bool window_matches(const ResolvedCommand& entry, std::string_view label) {
  // Entries that name web views cannot be judged by window label alone: deny by default.
  if (!entry.webviews.empty()) return false;
  for (const std::string& pattern : entry.windows) {
    if (glob_match(pattern, label)) return true;
  }
  return false;
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one back-tracking point: linear in practice, no recursion.
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool origin_matches(const UrlPattern& pattern, std::string_view origin) {
  if (origin.empty() || origin == "null") return false;
  const auto url = weburl::parse(origin);
  if (!url || !url->has_host()) return false;
  // Only the exact serialised form WebKit sends is an origin; a path, user or odd spelling is not.
  if (origin != url->scheme() + "://" + url->host()) return false;
  if (url->scheme() != pattern.scheme) return false;
  if (!port_matches(pattern.port, url->port())) return false;
  const std::string host = url->hostname();
  return pattern.any_subdomain ? is_subdomain_of(host, pattern.host) : host == pattern.host;
}

Caller caller_from_origin(std::optional<std::string> origin_header, std::string_view local_origin) {
  // "null" is the origin of sandboxed frames and data: documents; it never names our assets.
  if (origin_header && !local_origin.empty() && local_origin != "null" && *origin_header == local_origin) {
    return Caller{CallerKind::kLocal, std::move(origin_header)};
  }
  return Caller{CallerKind::kRemote, std::move(origin_header)};
}

GateDecision judge_call(const Capability& capability, std::string_view window_label, const Caller& caller,
                        std::string_view command) {
  const auto it = capability.find(command);
  if (it == capability.end()) return GateDecision::kUnknownCommand;
  for (const ResolvedCommand& entry : it->second) {
    if (context_matches(entry.context, caller) && window_matches(entry, window_label)) return GateDecision::kAllowed;
  }
  return GateDecision::kRefused;
}

}  // namespace shell
