#pragma once
// Builds the application context the window layer consumes. All of it is constant data of the build.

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
shell::Capability capability();
shell::WindowIcon window_icon();

}  // namespace vandik::config
