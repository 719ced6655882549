#include "vandik_core/permission_policy.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>

#include "test_support/print_row.hpp"

namespace {

using test_support::PrintTo;

using vandik::PermissionAnswer;
using vandik::PermissionKind;

struct HostCase {
  const char* name;
  std::string start_address;
  std::optional<std::string> host;
};

class PermissionHost : public testing::TestWithParam<HostCase> {};

TEST_P(PermissionHost, CapturesTheStartHost) { EXPECT_EQ(vandik::permission_host(GetParam().start_address), GetParam().host); }

INSTANTIATE_TEST_SUITE_P(
    Table, PermissionHost,
    testing::Values(HostCase{"panel_address", "https://app.vandik.io/app/teralune?standalone=1", "app.vandik.io"},
                    HostCase{"with_port", "https://app.vandik.io:8443/", "app.vandik.io"},
                    HostCase{"upper_case_host_serialised", "https://APP.vandik.io/", "app.vandik.io"},
                    HostCase{"upper_case_scheme_no_http_prefix", "HTTPS://app.vandik.io/", std::nullopt},
                    HostCase{"not_http", "index.html", std::nullopt},
                    HostCase{"too_short", "htt", std::nullopt},
                    HostCase{"http_prefix_unparsable", "https://", std::nullopt},
                    HostCase{"http_prefix_not_a_url", "httpfoo", std::nullopt},
                    HostCase{"leading_blank", " https://app.vandik.io/", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct DecideCase {
  const char* name;
  std::optional<std::string> page_uri;
  std::optional<std::string> captured;
  PermissionKind kind;
  PermissionAnswer answer;
};

class DecidePermission : public testing::TestWithParam<DecideCase> {};

TEST_P(DecidePermission, AllowsMediaAndLocationOnTheStartHostOnly) {
  const DecideCase& c = GetParam();
  std::optional<std::string_view> uri;
  if (c.page_uri) uri = *c.page_uri;
  EXPECT_EQ(vandik::decide_permission(uri, c.captured, c.kind), c.answer);
}

const std::optional<std::string> kApp = "app.vandik.io";

INSTANTIATE_TEST_SUITE_P(
    Table, DecidePermission,
    testing::Values(
        DecideCase{"camera_on_start_host", "https://app.vandik.io/app/x", kApp, PermissionKind::kUserMedia,
                   PermissionAnswer::kAllow},
        DecideCase{"location_on_start_host", "https://app.vandik.io/", kApp, PermissionKind::kGeolocation,
                   PermissionAnswer::kAllow},
        DecideCase{"notifications_on_start_host", "https://app.vandik.io/", kApp, PermissionKind::kOther,
                   PermissionAnswer::kDeny},
        DecideCase{"other_port_same_host", "https://app.vandik.io:8443/", kApp, PermissionKind::kUserMedia,
                   PermissionAnswer::kAllow},
        DecideCase{"navigated_to_other_host", "https://evil.test/", kApp, PermissionKind::kUserMedia,
                   PermissionAnswer::kDeny},
        DecideCase{"subdomain_denied", "https://x.app.vandik.io/", kApp, PermissionKind::kUserMedia,
                   PermissionAnswer::kDeny},
        DecideCase{"second_host_denied", "https://vandik.io/", kApp, PermissionKind::kGeolocation,
                   PermissionAnswer::kDeny},
        DecideCase{"captured_host_differs_in_case", "https://app.vandik.io/", "App.vandik.io",
                   PermissionKind::kUserMedia, PermissionAnswer::kDeny},
        DecideCase{"captured_host_with_trailing_dot", "https://app.vandik.io/", "app.vandik.io.",
                   PermissionKind::kUserMedia, PermissionAnswer::kDeny},
        DecideCase{"no_captured_host", "https://app.vandik.io/", std::nullopt, PermissionKind::kUserMedia,
                   PermissionAnswer::kDeny},
        DecideCase{"no_page_uri", std::nullopt, kApp, PermissionKind::kUserMedia, PermissionAnswer::kDeny},
        DecideCase{"page_uri_unparsable", "not a uri", kApp, PermissionKind::kGeolocation, PermissionAnswer::kDeny},
        DecideCase{"page_without_host", "about:blank", kApp, PermissionKind::kUserMedia, PermissionAnswer::kDeny},
        DecideCase{"scheme_not_compared", "http://app.vandik.io/", kApp, PermissionKind::kUserMedia,
                   PermissionAnswer::kAllow},
        DecideCase{"host_only_in_user_information", "https://app.vandik.io@evil.test/", kApp,
                   PermissionKind::kUserMedia, PermissionAnswer::kDeny}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
