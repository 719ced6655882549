#pragma once
// The setup step of the windowed shell: the main window and what it needs before any page runs.

#include <string>
#include <string_view>

#include "shell/app.hpp"

namespace vandik {

// What start-up hands the setup step.
struct SetupCapture {
  std::string display_name;
  std::string_view start_address;  // the process-lifetime text chosen at start-up
};

// Registers the update slot and builds the main window on the start address. Runs once, on
// the main thread, when the loop is ready; an error ends the program.
shell::Status setup_app(shell::App& app, const SetupCapture& capture);

}  // namespace vandik
