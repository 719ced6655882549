#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands.hpp"
#include "vandik_config/app_context.hpp"
#include "vandik_config/settings.hpp"

namespace vandik::config {

namespace {

shell::UrlPattern pattern_or_die(const std::string& text) {
  auto pattern = shell::parse_url_pattern(text);
  // Only a broken build setting can get here; no page can.
  if (!pattern) {
    std::fprintf(stderr, "invalid compiled-in URL pattern\n");
    std::abort();
  }
  return *std::move(pattern);
}

// The four entries every granted command carries: local assets, the platform origin, the
// second named host and any sub-domain of the platform's domain, each for the three window kinds.
std::vector<shell::ResolvedCommand> uniform_entries() {
  const std::vector<std::string> windows = {"main", "vandik-battle-*", "private-*"};
  const shell::ExecutionContext contexts[] = {
      shell::ExecutionContext::local(),
      shell::ExecutionContext::remote(pattern_or_die("https://" + std::string(platform_host()))),
      shell::ExecutionContext::remote(pattern_or_die("https://" + std::string(second_host()))),
      shell::ExecutionContext::remote(pattern_or_die("https://*." + std::string(platform_domain()))),
  };
  std::vector<shell::ResolvedCommand> entries;
  for (const auto& context : contexts) entries.push_back({context, windows, {}, std::nullopt});
  return entries;
}

}  // namespace

shell::Capability capability() {
  const std::vector<shell::ResolvedCommand> entries = uniform_entries();
  shell::Capability grant;
  for (std::string_view command : page_commands()) grant.emplace(std::string(command), entries);
  for (const FrameworkGroup& group : framework_groups()) {
    // Only the group's default set is granted; window-changing commands stay out.
    for (std::string_view command : group.defaults) {
      grant.emplace("plugin:" + std::string(group.name) + "|" + std::string(command), entries);
    }
  }
  return grant;
}

}  // namespace vandik::config
