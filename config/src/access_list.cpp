/*
 * Builds the access list, a map from manifest key to permission manifest, out of constant tables.
 * The page commands go into one manifest, the core default set into another, and each framework
 * group gets a manifest of its own. Every command named in them passes through one helper that
 * makes its allow and deny permissions, so both kinds of command follow the same pattern.
 */
#include <string>

#include "commands.hpp"
#include "vandik_config/app_context.hpp"
#include "vandik_config/page_commands.hpp"

namespace vandik::config {

namespace {

void add_allow_deny(shell::PermissionManifest& manifest, std::string_view command) {
  const std::string name(command);
  const std::string allow = allow_permission(command);
  const std::string deny = deny_permission(command);
  // The two permissions differ only in which list holds the command: the allow one names it in the
  // first list, the deny one in the second. emplace keeps an existing entry, so adding a command
  // twice changes nothing.
  manifest.permissions.emplace(allow, shell::Permission{allow, std::nullopt, {name}, {}});
  manifest.permissions.emplace(deny, shell::Permission{deny, std::nullopt, {}, {name}});
}

shell::PermissionManifest app_acl() {
  shell::PermissionManifest manifest;
  manifest.key = std::string(kAppAclKey);
  for (PageCommand command : kPageCommands) add_allow_deny(manifest, page_command_name(command));
  return manifest;
}

shell::PermissionManifest core_manifest() {
  shell::PermissionManifest manifest;
  manifest.key = "core";
  // This manifest has no permissions of its own, only a default set that refers to others by
  // identifier.
  shell::PermissionSet defaults{"default", "Default core permissions: the default set of every group.", {}};
  for (std::string_view id : core_default_order()) defaults.permissions.emplace_back(id);
  manifest.default_set = std::move(defaults);
  return manifest;
}

shell::PermissionManifest group_manifest(const FrameworkGroup& group) {
  shell::PermissionManifest manifest;
  manifest.key = "core:" + std::string(group.name);
  shell::PermissionSet defaults{
      "default", "Default permissions of the " + std::string(group.name) + " commands: queries only.", {}};
  for (std::string_view command : group.defaults) {
    add_allow_deny(manifest, command);
    defaults.permissions.push_back(allow_permission(command));
  }
  // These commands get their permissions too but stay out of the default set, so granting the set
  // does not bring them in.
  for (std::string_view command : group.ungranted) add_allow_deny(manifest, command);
  manifest.default_set = std::move(defaults);
  return manifest;
}

}  // namespace

shell::AccessList access_list() {
  shell::AccessList list;
  list.emplace(std::string(kAppAclKey), app_acl());
  list.emplace("core", core_manifest());
  for (const FrameworkGroup& group : framework_groups()) {
    shell::PermissionManifest manifest = group_manifest(group);
    // Copied out first, because the manifest that holds the key is itself moved into the list.
    std::string key = manifest.key;
    list.emplace(std::move(key), std::move(manifest));
  }
  return list;
}

}  // namespace vandik::config
