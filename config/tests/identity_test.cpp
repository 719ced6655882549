#include <gtest/gtest.h>

#include "../src/identity.hpp"
#include "vandik_config/app_context.hpp"
#include "vandik_config/settings.hpp"
#include "weburl/url.hpp"

namespace {

TEST(Identity, AppConfig) {
  const shell::AppConfig config = vandik::config::app_config();
  EXPECT_EQ(config.product_name, "Vandik-teralune");
  EXPECT_EQ(config.version, "1.0.0");
  EXPECT_EQ(config.identifier, "io.vandik.desktop.teralune");
  EXPECT_EQ(config.build.frontend_dist, "../dist-stub");
  EXPECT_FALSE(config.build.dev_url.has_value());
  EXPECT_TRUE(config.build.before_build.empty());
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
  const shell::PackageInfo package = vandik::config::package_info();
  EXPECT_EQ(package.name, "Vandik-teralune");
  EXPECT_EQ(package.version, (shell::SemVer{1, 0, 0, "", ""}));
  EXPECT_EQ(package.authors, "Vandik");
  EXPECT_EQ(package.description, "Vandik desktop standalone \xe2\x80\x94 teralune");
  EXPECT_EQ(package.package_name, "vandik_teralune");
}

TEST(Settings, PanelAddressNamesThePlatformHost) {
  const auto panel = weburl::parse(vandik::config::panel_address());
  ASSERT_TRUE(panel.has_value());
  EXPECT_EQ(panel->scheme(), "https");
  EXPECT_EQ(panel->hostname(), vandik::config::platform_host());
  EXPECT_EQ(panel->href(), vandik::config::panel_address());
  EXPECT_EQ(vandik::config::platform_origin(), "https://" + std::string(vandik::config::platform_host()));
  const std::string domain(vandik::config::platform_domain());
  const std::string host(vandik::config::platform_host());
  EXPECT_TRUE(host.ends_with("." + domain));
}

TEST(AppContext, BuildsEveryPart) {
  const shell::AppContext context = vandik::config::build_app_context(vandik::config::embedded_assets());
  ASSERT_NE(context.assets, nullptr);
  EXPECT_EQ(context.assets->entries().size(), 1u);
  EXPECT_EQ(context.access.size(), 11u);
  EXPECT_EQ(context.capability.size(), 112u);
  EXPECT_EQ(context.default_icon.rgba.size(), 4096u);
  EXPECT_EQ(context.global_scripts, std::vector<shell::GlobalScript>{shell::GlobalScript::kInvokeInterface});
  EXPECT_EQ(context.config.product_name, "Vandik-teralune");
  EXPECT_EQ(context.package.package_name, "vandik_teralune");
}

}  // namespace
