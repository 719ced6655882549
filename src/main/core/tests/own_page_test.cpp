#include "vandik_core/own_page.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>

#include "test_support/print_row.hpp"
#include "vandik_config/settings.hpp"

namespace {

using test_support::PrintTo;

using vandik::OpenAppWindowError;

const vandik::PanelHost kPanel(vandik::config::panel_address());

struct OwnPageCase {
  const char* name;
  std::string label;
  std::optional<std::string> address;
  bool own;
};

class OwnPage : public testing::TestWithParam<OwnPageCase> {};

TEST_P(OwnPage, MainWindowOnThePanelHostOnly) {
  const OwnPageCase& c = GetParam();
  std::optional<std::string_view> address;
  if (c.address) address = *c.address;
  EXPECT_EQ(vandik::is_own_page(c.label, address, kPanel), c.own);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OwnPage,
    testing::Values(
        OwnPageCase{"main_on_panel_address", "main", "https://app.vandik.io/app/teralune?standalone=1&sv=1.0.0.2", true},
        OwnPageCase{"main_other_port_path_query", "main", "https://app.vandik.io:8443/other/path?q=1#x", true},
        OwnPageCase{"main_upper_case_host", "main", "https://APP.VANDIK.IO/", true},
        OwnPageCase{"main_with_user_information", "main", "https://u@app.vandik.io/", true},
        OwnPageCase{"main_over_http", "main", "http://app.vandik.io/app/teralune", false},
        OwnPageCase{"main_other_host", "main", "https://evil.test/", false},
        OwnPageCase{"main_second_host", "main", "https://vandik.io/", false},
        OwnPageCase{"main_subdomain", "main", "https://x.app.vandik.io/", false},
        OwnPageCase{"main_host_as_prefix", "main", "https://app.vandik.io.evil.test/", false},
        OwnPageCase{"main_host_with_trailing_dot", "main", "https://app.vandik.io./", false},
        OwnPageCase{"main_placeholder_page", "main", "vandik-app://localhost/index.html", false},
        OwnPageCase{"main_no_address", "main", std::nullopt, false},
        OwnPageCase{"main_unparsable", "main", "::", false},
        OwnPageCase{"battle_window", "vandik-battle-1", "https://app.vandik.io/app/teralune", false},
        OwnPageCase{"private_window", "private-x", "https://app.vandik.io/", false},
        OwnPageCase{"label_with_space", "main ", "https://app.vandik.io/", false},
        OwnPageCase{"label_capitalised", "Main", "https://app.vandik.io/", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OwnPagePanel, BrokenPanelAddressIsNeverOwn) {
  EXPECT_FALSE(vandik::is_own_page("main", "https://app.vandik.io/", vandik::PanelHost("no panel")));
}

struct OpenCase {
  const char* name;
  std::string url;
  std::optional<std::string> address;      // the child's argument when accepted
  std::optional<std::string> error_text;   // the page's error text when refused
};

class OpenAppWindow : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenAppWindow, AcceptsThePanelHostInNormalisedForm) {
  const OpenCase& c = GetParam();
  const auto result = vandik::open_app_window_address(c.url, kPanel);
  if (c.address) {
    ASSERT_TRUE(result.has_value()) << vandik::error_text(result.error());
    EXPECT_EQ(result.value(), *c.address);
  } else {
    ASSERT_FALSE(result.has_value()) << result.value();
    EXPECT_EQ(vandik::error_text(result.error()), *c.error_text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenAppWindow,
    testing::Values(
        OpenCase{"panel_address", "https://app.vandik.io/app/teralune?standalone=1&sv=1.0.0.2",
                 "https://app.vandik.io/app/teralune?standalone=1&sv=1.0.0.2", std::nullopt},
        OpenCase{"host_case_normalised", "https://APP.Vandik.io/app/x", "https://app.vandik.io/app/x", std::nullopt},
        OpenCase{"default_port_dropped", "https://app.vandik.io:443/a", "https://app.vandik.io/a", std::nullopt},
        OpenCase{"scheme_case_normalised", "HTTPS://app.vandik.io", "https://app.vandik.io/", std::nullopt},
        OpenCase{"other_port_kept", "https://app.vandik.io:8443/a", "https://app.vandik.io:8443/a", std::nullopt},
        OpenCase{"blanks_and_dot_segments", "  https://app.vandik.io/a/../b ", "https://app.vandik.io/b", std::nullopt},
        OpenCase{"empty_host", "https://", std::nullopt, "bad address"},
        OpenCase{"not_a_url", "app.vandik.io/x", std::nullopt, "bad address"},
        OpenCase{"empty_text", "", std::nullopt, "bad address"},
        OpenCase{"http_panel_host", "http://app.vandik.io/", std::nullopt, "foreign host refused"},
        OpenCase{"subdomain", "https://x.app.vandik.io/", std::nullopt, "foreign host refused"},
        OpenCase{"second_host", "https://vandik.io/", std::nullopt, "foreign host refused"},
        OpenCase{"host_as_prefix", "https://app.vandik.io.evil.test/", std::nullopt, "foreign host refused"},
        OpenCase{"host_in_user_information", "https://app.vandik.io@evil.test/", std::nullopt,
                 "foreign host refused"},
        OpenCase{"file_scheme", "file:///etc/passwd", std::nullopt, "foreign host refused"},
        OpenCase{"flag_text", "--vandik-signout", std::nullopt, "bad address"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenAppWindowPanel, BrokenPanelAddress) {
  const auto result = vandik::open_app_window_address("https://app.vandik.io/", vandik::PanelHost("not a url"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(vandik::error_text(result.error()), "vandik_open_app_window: no panel address");
}

}  // namespace
