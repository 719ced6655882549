#include "setup_app.hpp"

#include <optional>
#include <string>

#include "main_window.hpp"
#include "shared_signin/switch.hpp"
#include "update_slot.hpp"
#include "vandik_signin/seen_marker.hpp"
#include "vandik_signin/startup_handoff.hpp"
#include "vandik_signin/watchers.hpp"
#include "vandik_core/locale.hpp"
#include "vandik_core/permission_policy.hpp"
#include "vandik_core/startup.hpp"

namespace vandik {
namespace {

PermissionKind policy_kind(shell::PermissionKind kind) {
  switch (kind) {
    case shell::PermissionKind::kGeolocation:
      return PermissionKind::kGeolocation;
    case shell::PermissionKind::kUserMedia:
      return PermissionKind::kUserMedia;
    case shell::PermissionKind::kOther:
      return PermissionKind::kOther;
  }
  return PermissionKind::kOther;
}

}  // namespace

shell::Status setup_app(shell::App& app, const SetupCapture& capture, std::optional<Dispatcher>& commands) {
  // Registered as the application's state, then handed to the commands: they never look it up.
  app.state().manage<UpdateSlot>();
  commands.emplace(command_arms(),
                   CommandServices{shared_runtime(app), *app.state().lookup<UpdateSlot>(), capture.panel_host});

  // A stored shared sign-in opens the page through a one-time ticket; the page globals, the
  // permission host and the watchers keep the start address.
  std::optional<signin::Secret> handoff;
  if (signin::shared_signin_enabled()) {
    handoff = shell_signin::startup_handoff(capture.start_address);
  } else {
    shell_signin::signin_log("start: off");
  }
  const std::string_view window_address = handoff ? handoff->reveal() : capture.start_address;

  auto main_window = build_main_window(app, MainWindowStart{capture.display_name, window_address,
                                                           capture.start_address, boot_language()});
  if (!main_window) return shell::Status::fail(main_window.error());
  const shell::WindowHandle& window = main_window.value();

  // Both are posted; a failure to post leaves the web view as it was.
  (void)window.enable_media_streams();
  if (is_web_address(capture.start_address)) {
    std::optional<std::string> host = permission_host(capture.start_address);
    (void)window.set_permission_handler([host](const shell::PermissionQuery& query) {
      std::optional<std::string_view> page;
      if (query.page_uri) page = *query.page_uri;
      return decide_permission(page, host, policy_kind(query.kind)) == PermissionAnswer::kAllow;
    });
  }

  // Read again: the switch is never cached.
  if (signin::shared_signin_enabled()) shell_signin::start_signout_watchers(window, capture.start_address);
  return shell::ok_status();
}

}  // namespace vandik
