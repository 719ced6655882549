/*
 * Checks that the panel address, platform host, origin and domain, each given by its own function,
 * agree with one another.
 */
#include <gtest/gtest.h>

#include <string>

#include "vandik_config/settings.hpp"
#include "weburl/url.hpp"

namespace {

TEST(Settings, PanelAddressNamesThePlatformHost) {
  const auto panel = weburl::parse(vandik::config::panel_address());
  ASSERT_TRUE(panel.has_value());
  EXPECT_EQ(panel->scheme(), "https");
  EXPECT_EQ(panel->hostname(), vandik::config::platform_host());
  // Holds just when the address is already written in the parser's normal form.
  EXPECT_EQ(panel->href(), vandik::config::panel_address());
  EXPECT_EQ(vandik::config::platform_origin(), "https://" + std::string(vandik::config::platform_host()));
  const std::string domain(vandik::config::platform_domain());
  const std::string host(vandik::config::platform_host());
  // The added dot demands a real subdomain.
  EXPECT_TRUE(host.ends_with("." + domain));
}

}  // namespace
