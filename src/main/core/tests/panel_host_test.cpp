#include "vandik_core/panel_host.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "vandik_core/own_page.hpp"
#include "vandik_core/startup.hpp"
#include "vandik_core/window_rules.hpp"

namespace {

struct MatchCase {
  const char* name;
  std::string panel;
  std::string address;
  bool matches;
};

class PanelHostMatches : public testing::TestWithParam<MatchCase> {};

TEST_P(PanelHostMatches, HttpsOnTheSameHostOnly) {
  const MatchCase& c = GetParam();
  const std::optional<weburl::Url> address = weburl::parse(c.address);
  ASSERT_TRUE(address.has_value()) << c.address;
  EXPECT_EQ(vandik::PanelHost(c.panel).matches(*address), c.matches);
}

constexpr const char* kPanel = "https://app.vandik.io/app/teralune?standalone=1&sv=1.0.0.2";

INSTANTIATE_TEST_SUITE_P(
    Table, PanelHostMatches,
    testing::Values(MatchCase{"panel_itself", kPanel, kPanel, true},
                    MatchCase{"port_user_path_not_compared", kPanel, "https://u:p@app.vandik.io:8443/x?y#z", true},
                    MatchCase{"host_as_the_parser_writes_it", kPanel, "https://APP.vandik%2Eio/", true},
                    MatchCase{"panel_host_in_upper_case", "HTTPS://APP.VANDIK.IO/app", "https://app.vandik.io/", true},
                    MatchCase{"plain_http", kPanel, "http://app.vandik.io/", false},
                    MatchCase{"wss", kPanel, "wss://app.vandik.io/", false},
                    MatchCase{"sub_domain", kPanel, "https://x.app.vandik.io/", false},
                    MatchCase{"trailing_dot", kPanel, "https://app.vandik.io./", false},
                    MatchCase{"host_as_user_information", kPanel, "https://app.vandik.io@evil.test/", false},
                    MatchCase{"broken_panel", "not a url", "https://app.vandik.io/", false},
                    // A panel address without a host leaves nothing on the panel host.
                    MatchCase{"panel_without_host", "data:,x", "https://app.vandik.io/", false},
                    MatchCase{"another_panel", "https://panel.example/app", "https://panel.example/x", true},
                    MatchCase{"another_panel_refuses_ours", "https://panel.example/app", kPanel, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PanelHost, KeepsThePanelAddressAsGiven) {
  const vandik::PanelHost broken("not a url");
  EXPECT_FALSE(broken.known());
  EXPECT_EQ(broken.panel_address(), "not a url");
  const vandik::PanelHost panel(" HTTPS://App.Vandik.io/app ");
  EXPECT_TRUE(panel.known());
  EXPECT_EQ(panel.panel_address(), " HTTPS://App.Vandik.io/app ");
}

// Every address rule asks the panel host it is given, and nothing else.
TEST(PanelHost, EveryRuleFollowsTheHostItIsGiven) {
  const vandik::PanelHost other("https://panel.example/app");
  const std::vector<std::string> ours = {"p", "https://app.vandik.io/x"};
  const std::vector<std::string> theirs = {"p", "https://panel.example/x"};
  EXPECT_EQ(vandik::choose_start_address(ours, other), "https://panel.example/app");
  EXPECT_EQ(vandik::choose_start_address(theirs, other), "https://panel.example/x");
  EXPECT_FALSE(vandik::is_own_page("main", "https://app.vandik.io/x", other));
  EXPECT_TRUE(vandik::is_own_page("main", "https://panel.example/x", other));
  EXPECT_FALSE(vandik::open_app_window_address("https://app.vandik.io/x", other).has_value());
  EXPECT_EQ(vandik::open_app_window_address("https://PANEL.example/x", other).value(), "https://panel.example/x");
  EXPECT_FALSE(vandik::open_window_address("https://app.vandik.io/x", other).has_value());
  EXPECT_EQ(vandik::open_window_address("https://panel.example:8443/x", other).value(), "https://panel.example:8443/x");
}

}  // namespace
