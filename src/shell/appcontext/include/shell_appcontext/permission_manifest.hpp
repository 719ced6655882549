#pragma once
// Declared permissions: which command each identifier allows or denies. Read-only after start-up.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct Permission {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  friend bool operator==(const Permission&, const Permission&) = default;
};

// A named list of permission identifiers ("default", or a set a manifest declares).
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
  friend bool operator==(const PermissionSet&, const PermissionSet&) = default;
};

struct PermissionManifest {
  std::string key;  // "__app-acl__", "core", "core:window", ...
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;       // by identifier
  std::map<std::string, PermissionSet> permission_sets;  // by identifier
};

// The access list: every manifest by its key.
using AccessList = std::map<std::string, PermissionManifest>;

}  // namespace shell
