#pragma once
// The main window `main`: its size, its address and its initialization script.

#include <string>
#include <string_view>

#include "shell/app.hpp"

namespace vandik {

// What start-up chose for the main window. The views borrow the caller's text for the call only.
struct MainWindowStart {
  std::string_view title;
  std::string_view address;        // what the window opens
  std::string_view start_address;  // what the page learns as window.__VD_PANEL_URL
  std::string_view boot_language;
};

// Builds the main window. An address that begins with "http" but does not parse is an error
// ("invalid start address"); one that does not begin with "http" opens the placeholder page.
// Main thread.
shell::LayerResult<shell::WindowHandle> build_main_window(shell::App& app, const MainWindowStart& start);

}  // namespace vandik
