#pragma once
// Builds the application context the window layer consumes. All of it is constant data of the build.

#include <span>
#include <string>
#include <vector>

#include "shell_appcontext/app_context.hpp"
#include "shell_appcontext/embedded_assets.hpp"

namespace vandik::config {

// The compiled-in asset table (the placeholder page "/index.html"). Any thread; only allocates.
shell::EmbeddedAssets embedded_assets();

// The whole context, with `assets` boxed into it. Any thread (start-up runs it on a thread of
// its own); only allocates, never blocks.
shell::AppContext build_app_context(shell::EmbeddedAssets assets);

// The parts of the context, for the build above and for tests. Any thread.
shell::AccessList access_list();
shell::WindowIcon window_icon();

// The permission identifiers the shell's one capability names: the framework's core default set
// and the allow permission of every page command.
std::vector<std::string> capability_permissions();

// What `permissions` grant through the manifests of `list`, each command for the capability's
// windows and origins; identifiers that name nothing in `list` come back in `unresolved`. A
// command that a named permission denies is not granted. Any thread.
struct ResolvedGrant {
  shell::Capability capability;
  std::vector<std::string> unresolved;
};
ResolvedGrant resolve_capability(const shell::AccessList& list, std::span<const std::string> permissions);

// The grant of the shell's capability through `list` (the compiled-in access list when left out).
// An identifier that resolves to nothing is a broken build and ends the program. Any thread.
shell::Capability capability(const shell::AccessList& list);
shell::Capability capability();

}  // namespace vandik::config
