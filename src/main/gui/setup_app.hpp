#pragma once
// The setup step of the windowed shell: the main window and what it needs before any page runs.

#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatch.hpp"
#include "shell/app.hpp"
#include "vandik_core/panel_host.hpp"

namespace vandik {

// What start-up hands the setup step.
struct SetupCapture {
  std::string display_name;
  std::string_view start_address;  // the process-lifetime text chosen at start-up
  PanelHost panel_host;            // of the compiled-in panel address
};

// Registers the update slot, builds `commands` over it, the shared runtime and the panel host,
// and builds the main window on the start address. Runs once, on the main thread, when the loop
// is ready and before any page can call; an error ends the program.
shell::Status setup_app(shell::App& app, const SetupCapture& capture, std::optional<Dispatcher>& commands);

}  // namespace vandik
