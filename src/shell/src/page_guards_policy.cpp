/*
 * Decides whether a page may show another dialog so soon and whether a window's document counts as
 * the application's own. The first keeps one time stamp between calls; the second keeps nothing
 * and compares origins.
 */
#include "page_guards_policy.hpp"

#include <string>

#include "shell_appcontext/gate.hpp"
#include "weburl/url.hpp"

namespace shell {

bool DialogRepeatLimit::admit(Clock::time_point now) {
  // Asks at 0, 2 and 4 s give true, false, false: each is measured from the one before.
  const bool repeated = last_ && now - *last_ < kWindow;
  last_ = now;
  return !repeated;
}

bool is_own_document(const Capability& capability, std::string_view label, std::optional<std::string_view> document_uri,
                     std::string_view local_origin) {
  if (!document_uri) return false;
  const auto url = weburl::parse(*document_uri);
  if (!url || !url->has_host() || url->hostname().empty()) return false;
  const std::string origin = url->scheme() + "://" + url->host();
  if (origin == local_origin) return true;
  for (const auto& [command, entries] : capability) {
    for (const ResolvedCommand& entry : entries) {
      if (entry.context.kind != ContextKind::kRemote || !entry.context.pattern) continue;
      if (!origin_matches(*entry.context.pattern, origin)) continue;
      for (const std::string& window : entry.windows) {
        if (glob_match(window, label)) return true;
      }
    }
  }
  return false;
}

}  // namespace shell
