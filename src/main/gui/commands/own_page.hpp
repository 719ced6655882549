#pragma once
// The own-page test of a calling window.

#include "shell/window.hpp"
#include "vandik_core/panel_host.hpp"

namespace vandik {

// True only when `window` is labelled "main" and its web view currently shows an https page on
// `panel_host`. A window that is gone or has loaded nothing is not. Any thread; off the main
// thread it waits for the main thread's answer to the address query.
bool is_own_page(const shell::WindowHandle& window, const PanelHost& panel_host);

}  // namespace vandik
