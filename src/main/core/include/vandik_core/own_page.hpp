#pragma once
// Address rules of the page commands: the own-page test and the host rule of new shell copies.

#include <optional>
#include <string>
#include <string_view>

#include "shell_appcontext/result.hpp"
#include "vandik_core/panel_host.hpp"

namespace vandik {

// True only for the window labelled exactly "main" whose current address is https on the panel
// host (port, path, query not compared). Nothing for `current_address`: false. Pure: any thread.
bool is_own_page(std::string_view window_label, std::optional<std::string_view> current_address,
                 const PanelHost& panel);

enum class OpenAppWindowError {
  kNoPanelAddress,  // the panel address does not parse: a broken build
  kBadAddress,      // `url` does not parse
  kForeignHost,     // not https, no host, or another host than the panel's
};

// The exact error text the page receives.
std::string_view error_text(OpenAppWindowError error);

// The address to hand a new copy of the shell: `url` as the URL parser serialises it, when it is
// https on the panel host (port not compared). Pure: any thread.
shell::Result<std::string, OpenAppWindowError> open_app_window_address(std::string_view url, const PanelHost& panel);

}  // namespace vandik
