#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "commands.hpp"
#include "vandik_config/app_context.hpp"
#include "vandik_config/page_commands.hpp"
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

// Where the capability admits a caller: local assets, the platform origin, the second named host
// and any sub-domain of the platform's domain, each for the three window kinds.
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

// The key a manifest's command is checked under: the shell's own commands bare, the framework's
// as "plugin:<group>|<command>".
std::string command_key(std::string_view manifest_key, std::string_view command) {
  constexpr std::string_view kCorePrefix = "core:";
  if (manifest_key.starts_with(kCorePrefix)) {
    std::string key = "plugin:";
    key += manifest_key.substr(kCorePrefix.size());
    key.push_back('|');
    key += command;
    return key;
  }
  return std::string(command);
}

struct Commands {
  std::set<std::string> allowed;
  std::set<std::string> denied;
  std::vector<std::string> unresolved;
};

// `id` is "<manifest>:<name>" or, inside a manifest's own sets, a bare name of that manifest.
// Sets nest (the core default set names every group's default set); a set met again inside
// itself resolves to nothing instead of looping.
void resolve_into(const shell::AccessList& list, std::string_view context_key, std::string_view id,
                  std::vector<const shell::PermissionSet*>& open_sets, Commands& out) {
  std::string_view key = context_key;
  std::string_view name = id;
  if (const auto colon = id.rfind(':'); colon != std::string_view::npos) {
    key = id.substr(0, colon);
    name = id.substr(colon + 1);
  }
  const auto manifest = list.find(std::string(key));
  if (manifest == list.end()) {
    out.unresolved.emplace_back(id);
    return;
  }
  const shell::PermissionSet* set = nullptr;
  if (name == "default" && manifest->second.default_set) set = &*manifest->second.default_set;
  if (const auto named = manifest->second.permission_sets.find(std::string(name));
      named != manifest->second.permission_sets.end()) {
    set = &named->second;
  }
  if (set != nullptr) {
    if (std::find(open_sets.begin(), open_sets.end(), set) != open_sets.end()) {
      out.unresolved.emplace_back(id);
      return;
    }
    open_sets.push_back(set);
    for (const std::string& member : set->permissions) resolve_into(list, key, member, open_sets, out);
    open_sets.pop_back();
    return;
  }
  const auto permission = manifest->second.permissions.find(std::string(name));
  if (permission == manifest->second.permissions.end()) {
    out.unresolved.emplace_back(id);
    return;
  }
  for (const std::string& command : permission->second.allowed_commands) out.allowed.insert(command_key(key, command));
  for (const std::string& command : permission->second.denied_commands) out.denied.insert(command_key(key, command));
}

}  // namespace

std::vector<std::string> capability_permissions() {
  std::vector<std::string> ids = {"core:default"};
  for (PageCommand command : kPageCommands) ids.push_back(allow_permission(page_command_name(command)));
  return ids;
}

ResolvedGrant resolve_capability(const shell::AccessList& list, std::span<const std::string> permissions) {
  Commands commands;
  std::vector<const shell::PermissionSet*> open_sets;
  for (const std::string& id : permissions) resolve_into(list, kAppAclKey, id, open_sets, commands);
  const std::vector<shell::ResolvedCommand> entries = uniform_entries();
  ResolvedGrant grant;
  // A command that any named permission denies stays out, whatever else allows it.
  for (const std::string& command : commands.allowed) {
    if (!commands.denied.contains(command)) grant.capability.emplace(command, entries);
  }
  grant.unresolved = std::move(commands.unresolved);
  return grant;
}

shell::Capability capability(const shell::AccessList& list) {
  ResolvedGrant grant = resolve_capability(list, capability_permissions());
  // The manifest and the capability are both compiled in: only a broken build gets here.
  if (!grant.unresolved.empty()) {
    std::fprintf(stderr, "the capability names a permission that no manifest declares: %s\n",
                 grant.unresolved.front().c_str());
    std::abort();
  }
  return std::move(grant.capability);
}

shell::Capability capability() { return capability(access_list()); }

}  // namespace vandik::config
