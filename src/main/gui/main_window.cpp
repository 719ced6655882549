/*
 * Turns the start-up choices into one window configuration and has the app build it; the address
 * is settled first, so one that does not parse fails before any window exists.
 */
#include "main_window.hpp"

#include <optional>

#include "vandik_core/init_script.hpp"
#include "vandik_core/startup.hpp"
#include "weburl/url.hpp"

namespace vandik {

shell::LayerResult<shell::WindowHandle> build_main_window(shell::App& app, const MainWindowStart& start) {
  using Out = shell::LayerResult<shell::WindowHandle>;
  shell::WindowConfig config;
  config.label = "main";
  if (is_web_address(start.address)) {
    std::optional<weburl::Url> url = weburl::parse(start.address);
    if (!url) return Out::fail(shell::Error{shell::ErrorCode::kInvalidAddress, "invalid start address"});
    config.address = shell::WindowAddress::remote(*url);
  } else {
    config.address = shell::WindowAddress::asset("index.html");
  }
  config.title = std::string(start.title);
  config.inner_size = {1280, 800};
  config.min_inner_size = shell::LogicalSize{480, 360};
  config.maximized = true;
  config.visible = true;
  config.file_drop_handling = false;
  // Takes start_address, not address: the page learns the plain start address even when the window
  // opens through a one-time ticket.
  config.init_scripts.push_back(main_window_init_script(start.start_address, start.boot_language));
  return app.build_window(config);
}

}  // namespace vandik
