#include "identity.hpp"

namespace vandik::config {

shell::AppConfig app_config() {
  shell::AppConfig config;
  config.product_name = "Vandik-teralune";
  config.version = "1.0.0";
  config.identifier = "io.vandik.desktop.teralune";
  config.build.frontend_dist = "../dist-stub";
  config.bundle.icons = {
      "desktop-icons/32x32.png", "desktop-icons/128x128.png", "desktop-icons/128x128@2x.png",
      "desktop-icons/icon.png",  "desktop-icons/icon.ico",
  };
  config.bundle.release = std::string("1");  // a literal assigned in place trips GCC 12's -Wrestrict at -O3
  config.bundle.minimum_macos = "10.13";
  config.bundle.minimum_ios = "14.0";
  // Every window is made in code (the main window at setup, further ones by page commands).
  config.configured_windows = 0;
  config.tray_icon = false;
  config.security.csp = std::nullopt;
  config.security.ipc_pattern = shell::IpcPattern::kPlain;
  // The initialization script calls commands through the published page-side interface.
  config.security.global_script_interface = true;
  return config;
}

shell::PackageInfo package_info() {
  return shell::PackageInfo{
      .name = "Vandik-teralune",
      .version = shell::SemVer{.major = 1, .minor = 0, .patch = 0},
      .authors = "Vandik",
      .description = "Vandik desktop standalone \u2014 teralune",
      .package_name = "vandik_teralune",
  };
}

}  // namespace vandik::config
