/*
 * Pins the product identity, bundle settings and package details that end up in the built
 * application context. Each test builds a fresh context through built() and compares its fields
 * with fixed values, so a deliberate change of name or version has to be made here too.
 */
#include <gtest/gtest.h>

#include "vandik_config/app_context.hpp"

namespace {

shell::AppContext built() { return vandik::config::build_app_context(vandik::config::embedded_assets()); }

TEST(Identity, AppConfig) {
  const shell::AppConfig config = built().config;
  EXPECT_EQ(config.product_name, "Vandik-teralune");
  EXPECT_EQ(config.version, "1.0.0");
  EXPECT_EQ(config.identifier, "io.vandik.desktop.teralune");
  EXPECT_EQ(config.build.frontend_dist, "../dist-stub");
  EXPECT_FALSE(config.build.dev_url.has_value());
  EXPECT_TRUE(config.build.before_build.empty());
  // The vectors are compared element by element, so the order of the icons counts as well as their
  // names.
  const std::vector<std::string> icons = {"desktop-icons/32x32.png", "desktop-icons/128x128.png",
                                          "desktop-icons/128x128@2x.png", "desktop-icons/icon.png",
                                          "desktop-icons/icon.ico"};
  EXPECT_EQ(config.bundle.icons, icons);
  EXPECT_EQ(config.bundle.release, "1");
  EXPECT_EQ(config.bundle.minimum_macos, "10.13");
  EXPECT_EQ(config.bundle.minimum_ios, "14.0");
  EXPECT_EQ(config.configured_windows, 0u);
  EXPECT_FALSE(config.tray_icon);
  EXPECT_FALSE(config.security.csp.has_value());
  EXPECT_EQ(config.security.ipc_pattern, shell::IpcPattern::kPlain);
  EXPECT_TRUE(config.security.global_script_interface);
  EXPECT_TRUE(config.plugins.empty());
}

TEST(Identity, PackageInfo) {
  const shell::PackageInfo package = built().package;
  EXPECT_EQ(package.name, "Vandik-teralune");
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(package.version, (shell::SemVer{1, 0, 0, "", ""}));
  EXPECT_EQ(package.authors, "Vandik");
  // The three escaped bytes are the UTF-8 form of a long dash.
  EXPECT_EQ(package.description, "Vandik desktop standalone \xe2\x80\x94 teralune");
  EXPECT_EQ(package.package_name, "vandik_teralune");
}

}  // namespace
