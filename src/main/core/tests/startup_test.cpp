#include "vandik_core/startup.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>
#include <vector>

#include "env_guard.hpp"
#include "test_support/print_row.hpp"
#include "vandik_config/settings.hpp"

namespace {

using test_support::PrintTo;

using vandik::StartMode;
using vandik::testing_env::EnvGuard;

std::string case_name(const char* name) { return name; }

struct FlagCase {
  const char* name;
  std::vector<std::string> args;
  StartMode mode;
};

class ScanFlags : public testing::TestWithParam<FlagCase> {};

TEST_P(ScanFlags, PicksTheMode) { EXPECT_EQ(vandik::scan_flags(GetParam().args), GetParam().mode); }

INSTANTIATE_TEST_SUITE_P(
    Table, ScanFlags,
    testing::Values(
        FlagCase{"no_arguments", {}, StartMode::kWindow},
        FlagCase{"program_only", {"vandik-teralune"}, StartMode::kWindow},
        FlagCase{"state", {"p", "--vandik-signin-state"}, StartMode::kSigninState},
        FlagCase{"signout", {"p", "--vandik-signout"}, StartMode::kSignout},
        FlagCase{"both_state_first", {"p", "--vandik-signin-state", "--vandik-signout"}, StartMode::kSigninState},
        FlagCase{"both_signout_first", {"p", "--vandik-signout", "--vandik-signin-state"}, StartMode::kSigninState},
        FlagCase{"after_an_address", {"p", "https://app.vandik.io/", "--vandik-signout"}, StartMode::kSignout},
        FlagCase{"as_argument_zero", {"--vandik-signout"}, StartMode::kSignout},
        FlagCase{"state_as_argument_zero", {"--vandik-signin-state", "x"}, StartMode::kSigninState},
        FlagCase{"with_equals_value", {"p", "--vandik-signout=1"}, StartMode::kWindow},
        FlagCase{"capitals", {"p", "--VANDIK-SIGNOUT"}, StartMode::kWindow},
        FlagCase{"prefix_only", {"p", "--vandik-sign"}, StartMode::kWindow},
        FlagCase{"single_dash", {"p", "-vandik-signout"}, StartMode::kWindow},
        FlagCase{"trailing_space", {"p", "--vandik-signin-state "}, StartMode::kWindow},
        FlagCase{"leading_space", {"p", " --vandik-signout"}, StartMode::kWindow},
        FlagCase{"trailing_nul_byte", {"p", std::string("--vandik-signout\0", 17)}, StartMode::kWindow},
        FlagCase{"not_utf8_suffix", {"p", "--vandik-signout\xff"}, StartMode::kWindow},
        FlagCase{"not_utf8_beside_flag", {"p", "\xc3", "--vandik-signout"}, StartMode::kSignout}),
    [](const auto& info) { return case_name(info.param.name); });

struct EnvCase {
  const char* name;
  std::optional<std::string> dmabuf_before;
  std::optional<std::string> compositing_before;
  std::string dmabuf_after;
  std::string compositing_after;
};

class WebviewEnvDefaults : public testing::TestWithParam<EnvCase> {};

TEST_P(WebviewEnvDefaults, SetsOnlyUnsetVariables) {
  const EnvCase& c = GetParam();
  EnvGuard guard{"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"};
  EnvGuard::put("WEBKIT_DISABLE_DMABUF_RENDERER", c.dmabuf_before);
  EnvGuard::put("WEBKIT_DISABLE_COMPOSITING_MODE", c.compositing_before);
  vandik::apply_webview_env_defaults();
  const char* dmabuf = std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  const char* compositing = std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE");
  ASSERT_NE(dmabuf, nullptr);
  ASSERT_NE(compositing, nullptr);
  EXPECT_EQ(std::string(dmabuf), c.dmabuf_after);
  EXPECT_EQ(std::string(compositing), c.compositing_after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WebviewEnvDefaults,
    testing::Values(EnvCase{"both_unset", std::nullopt, std::nullopt, "1", "1"},
                    EnvCase{"dmabuf_empty_stays_empty", "", std::nullopt, "", "1"},
                    EnvCase{"compositing_zero_stays_zero", std::nullopt, "0", "1", "0"},
                    EnvCase{"both_set_keep", "yes", " ", "yes", " "}),
    [](const auto& info) { return case_name(info.param.name); });

struct StartCase {
  const char* name;
  std::vector<std::string> args;
  std::optional<std::string> expected;  // nothing: the panel address
};

class StartAddress : public testing::TestWithParam<StartCase> {};

TEST_P(StartAddress, FollowsTheHostRule) {
  const StartCase& c = GetParam();
  const std::string expected = c.expected ? *c.expected : std::string(vandik::config::panel_address());
  EXPECT_EQ(vandik::choose_start_address(c.args, vandik::PanelHost(vandik::config::panel_address())), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartAddress,
    testing::Values(
        StartCase{"no_arguments", {}, std::nullopt},
        StartCase{"program_only", {"p"}, std::nullopt},
        StartCase{"panel_host_root", {"p", "https://app.vandik.io"}, "https://app.vandik.io"},
        StartCase{"other_port_path_query",
                  {"p", "https://app.vandik.io:8443/app/other?x=1#f"},
                  "https://app.vandik.io:8443/app/other?x=1#f"},
        StartCase{"user_information_not_compared", {"p", "https://u:pw@app.vandik.io/a"}, "https://u:pw@app.vandik.io/a"},
        StartCase{"upper_case_scheme_kept", {"p", "HTTPS://app.vandik.io/a"}, "HTTPS://app.vandik.io/a"},
        StartCase{"upper_case_host_kept", {"p", "https://APP.Vandik.IO/Path"}, "https://APP.Vandik.IO/Path"},
        StartCase{"escapes_kept", {"p", "https://app.vandik.io/a%2Fb?q=%41"}, "https://app.vandik.io/a%2Fb?q=%41"},
        StartCase{"surrounding_blanks_kept", {"p", "  https://app.vandik.io/ "}, "  https://app.vandik.io/ "},
        StartCase{"trailing_dot_host_refused", {"p", "https://app.vandik.io./"}, std::nullopt},
        StartCase{"http_refused", {"p", "http://app.vandik.io/"}, std::nullopt},
        StartCase{"wss_refused", {"p", "wss://app.vandik.io/"}, std::nullopt},
        StartCase{"subdomain_refused", {"p", "https://x.app.vandik.io/"}, std::nullopt},
        StartCase{"second_host_refused", {"p", "https://vandik.io/"}, std::nullopt},
        StartCase{"foreign_host_refused", {"p", "https://evil.test/"}, std::nullopt},
        StartCase{"host_as_suffix_refused", {"p", "https://app.vandik.io.evil.test/"}, std::nullopt},
        StartCase{"host_in_user_refused", {"p", "https://app.vandik.io@evil.test/"}, std::nullopt},
        StartCase{"relative_refused", {"p", "/app/teralune"}, std::nullopt},
        StartCase{"empty_refused", {"p", ""}, std::nullopt},
        StartCase{"signout_with_value_refused", {"p", "--vandik-signout=1"}, std::nullopt},
        StartCase{"not_utf8_refused", {"p", "https://app.vandik.io/\xff"}, std::nullopt},
        StartCase{"argument_two_ignored", {"p", "https://evil.test/", "https://app.vandik.io/x"}, std::nullopt},
        StartCase{"argument_two_no_effect", {"p", "https://app.vandik.io/x", "https://evil.test/"},
                  "https://app.vandik.io/x"}),
    [](const auto& info) { return case_name(info.param.name); });

TEST(StartAddressPanel, BrokenPanelAddressKeepsThePanelText) {
  const std::vector<std::string> args = {"p", "https://app.vandik.io/"};
  EXPECT_EQ(vandik::choose_start_address(args, vandik::PanelHost("not a url")), "not a url");
}

TEST(StartAddressPanel, FollowsTheGivenPanelHost) {
  const std::vector<std::string> args = {"p", "https://panel.example/x"};
  EXPECT_EQ(vandik::choose_start_address(args, vandik::PanelHost("https://panel.example/app")), "https://panel.example/x");
  EXPECT_EQ(vandik::choose_start_address(args, vandik::PanelHost("https://app.vandik.io/app")), "https://app.vandik.io/app");
}

}  // namespace

namespace web_address {

struct WebAddressCase {
  const char* name;
  const char* address;
  bool web;
};
using test_support::PrintTo;

class WebAddress : public testing::TestWithParam<WebAddressCase> {};

TEST_P(WebAddress, FirstFourBytesDecide) { EXPECT_EQ(vandik::is_web_address(GetParam().address), GetParam().web); }

INSTANTIATE_TEST_SUITE_P(
    Table, WebAddress,
    testing::Values(WebAddressCase{"https", "https://app.vandik.io/", true},
                    WebAddressCase{"http_unparsable_still_web", "httpfoo", true},
                    WebAddressCase{"exactly_four_bytes", "http", true},
                    WebAddressCase{"upper_case_scheme", "HTTPS://app.vandik.io/", false},
                    WebAddressCase{"three_bytes", "htt", false},
                    WebAddressCase{"leading_blank", " https://app.vandik.io/", false},
                    WebAddressCase{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace web_address
