#pragma once
// The resolved grant: which windows, at which origins, may call which commands.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// An origin pattern: an exact scheme, a host that is exact or "*." + domain (a proper sub-domain),
// and an optional port. Without a port only the scheme's default port matches.
struct UrlPattern {
  std::string text;  // as written, for diagnostics
  std::string scheme;
  std::string host;  // exact host, or the domain after "*."
  bool any_subdomain = false;
  std::optional<std::uint16_t> port;
  friend bool operator==(const UrlPattern&, const UrlPattern&) = default;
};

// Parses "scheme://host[:port]" or "scheme://*.domain[:port]"; nothing for anything else. Any thread.
std::optional<UrlPattern> parse_url_pattern(std::string_view text);

enum class ContextKind {
  kLocal,   // the application's own embedded assets
  kRemote,  // a page whose origin matches `pattern`
};

struct ExecutionContext {
  ContextKind kind = ContextKind::kLocal;
  std::optional<UrlPattern> pattern;  // present exactly for kRemote

  static ExecutionContext local() { return {ContextKind::kLocal, std::nullopt}; }
  static ExecutionContext remote(UrlPattern p) { return {ContextKind::kRemote, std::move(p)}; }
  friend bool operator==(const ExecutionContext&, const ExecutionContext&) = default;
};

struct ResolvedCommand {
  ExecutionContext context;
  std::vector<std::string> windows;   // window-label globs; "*" matches any run of characters
  std::vector<std::string> webviews;  // web-view label globs; empty: not restricted by web view
  std::optional<std::string> scope_id;
  friend bool operator==(const ResolvedCommand&, const ResolvedCommand&) = default;
};

// Command key ("vandik_window_ctl", "plugin:window|inner_size") to its entries, in key order.
using Capability = std::map<std::string, std::vector<ResolvedCommand>, std::less<>>;

}  // namespace shell
