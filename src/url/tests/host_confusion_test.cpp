// Inputs that try to make one host look like another. Each row gives what the URL Standard
// (and so the web view) makes of it: the shell's host rules are only as good as this agreement.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_support/print_row.hpp"
#include "weburl/url.hpp"

namespace {

struct ConfusionCase {
  const char* name;
  std::string input;
  std::optional<std::string> hostname;  // nothing: the input must fail to parse
  std::string href;                     // checked when not empty
  std::string username = {};
  std::string port = {};
};

using test_support::PrintTo;

const std::string kPlatform = WEBURL_PLATFORM_HOST;

const ConfusionCase kCases[] = {
    // A backslash ends the authority of a special URL, so what follows is path, not the host.
    {"backslash_before_at", "https://evil.test\\@" + kPlatform + "/", "evil.test",
     "https://evil.test/@" + kPlatform + "/"},
    {"backslash_after_platform_host", "https://" + kPlatform + "\\.evil.test/", kPlatform,
     "https://" + kPlatform + "/.evil.test/"},
    {"backslash_in_non_special_authority_is_userinfo", "foo://evil.test\\@" + kPlatform + "/", kPlatform,
     "foo://evil.test%5C@" + kPlatform + "/", "evil.test%5C"},
    {"userinfo_names_platform_host", "https://" + kPlatform + "@evil.test/", "evil.test",
     "https://" + kPlatform + "@evil.test/", kPlatform},
    {"userinfo_with_port_like_password", "https://" + kPlatform + ":443@evil.test/", "evil.test",
     "https://" + kPlatform + ":443@evil.test/", kPlatform},
    {"last_at_sign_wins", "https://a@evil.test@" + kPlatform + "/", kPlatform,
     "https://a%40evil.test@" + kPlatform + "/", "a%40evil.test"},
    {"percent_encoded_backslash_stays_userinfo", "https://evil.test%5c@" + kPlatform + "/", kPlatform,
     "https://evil.test%5c@" + kPlatform + "/", "evil.test%5c"},
    {"empty_userinfo", "https://@" + kPlatform + "/", kPlatform, "https://" + kPlatform + "/"},
    {"at_sign_without_host", "https://evil.test@/", std::nullopt, ""},
    {"question_mark_before_at", "https://evil.test?@" + kPlatform + "/", "evil.test",
     "https://evil.test/?@" + kPlatform + "/"},
    {"number_sign_before_at", "https://evil.test#@" + kPlatform + "/", "evil.test",
     "https://evil.test/#@" + kPlatform + "/"},
    {"platform_host_as_prefix", "https://" + kPlatform + ".evil.test/", kPlatform + ".evil.test",
     "https://" + kPlatform + ".evil.test/"},
    {"platform_host_as_suffix_without_dot", "https://evil" + kPlatform + "/", "evil" + kPlatform,
     "https://evil" + kPlatform + "/"},
    {"trailing_dot_is_kept", "https://" + kPlatform + "./", kPlatform + ".", "https://" + kPlatform + "./"},
    {"percent_encoded_dots", "https://app%2evandik%2Eio/", "app.vandik.io", "https://app.vandik.io/"},
    {"percent_encoded_slash_in_host", "https://" + kPlatform + "%2f.evil.test/", std::nullopt, ""},
    {"percent_encoded_nul_in_host", "https://" + kPlatform + "%00/", std::nullopt, ""},
    {"percent_encoded_space_in_host", "https://" + kPlatform + "%20/", std::nullopt, ""},
    {"tab_inside_host", "https://app.van\tdik.io/", "app.vandik.io", "https://app.vandik.io/"},
    {"newline_inside_host", "https://app.\nvandik.io/", "app.vandik.io", "https://app.vandik.io/"},
    {"carriage_return_inside_scheme", "ht\rtps://evil.test/", "evil.test", "https://evil.test/"},
    {"leading_blanks", "  \t https://evil.test/", "evil.test", "https://evil.test/"},
    {"leading_and_trailing_controls", std::string("\x01\x1f\x00https://evil.test/\x1f", 22), "evil.test",
     "https://evil.test/"},
    // DELETE is no C0 control: it and the space before it stay, encoded, in the path.
    {"trailing_delete_is_not_trimmed", "https://evil.test/ \x7f", "evil.test", "https://evil.test/%20%7F"},
    {"ideographic_full_stops", "https://app\u3002vandik\u3002io/", "app.vandik.io", "https://app.vandik.io/"},
    {"fullwidth_full_stop", "https://app\uFF0Evandik.io/", "app.vandik.io", "https://app.vandik.io/"},
    {"halfwidth_ideographic_full_stop", "https://app.vandik\uFF61io/", "app.vandik.io", "https://app.vandik.io/"},
    {"fullwidth_letters", "https://\uFF41\uFF50\uFF50.vandik.io/", "app.vandik.io", "https://app.vandik.io/"},
    {"soft_hyphen_inside_label", "https://app.van\u00ADdik.io/", "app.vandik.io", "https://app.vandik.io/"},
    {"cyrillic_look_alike", "https://\u0430pp.vandik.io/", "xn--pp-6kc.vandik.io", "https://xn--pp-6kc.vandik.io/"},
    {"upper_case_host", "HTTPS://APP.VANDIK.IO/", "app.vandik.io", "https://app.vandik.io/"},
    {"mixed_case_host", "https://App.VanDik.Io/", "app.vandik.io", "https://app.vandik.io/"},
    {"ipv4_hex_parts", "https://0x7f.0x0.0x0.0x1/", "127.0.0.1", "https://127.0.0.1/"},
    {"ipv4_one_hex_number", "https://0x7F000001/", "127.0.0.1", "https://127.0.0.1/"},
    {"ipv4_octal_parts", "https://0177.0.0.01/", "127.0.0.1", "https://127.0.0.1/"},
    {"ipv4_one_decimal_number", "https://2130706433/", "127.0.0.1", "https://127.0.0.1/"},
    {"ipv4_two_parts", "https://127.1/", "127.0.0.1", "https://127.0.0.1/"},
    {"ipv4_trailing_dot", "https://127.0.0.1./", "127.0.0.1", "https://127.0.0.1/"},
    {"ipv4_part_too_large", "https://256.0.0.1/", std::nullopt, ""},
    {"ipv4_number_too_large", "https://0x100000000/", std::nullopt, ""},
    {"ipv4_bad_octal_digit", "https://09.0.0.1/", std::nullopt, ""},
    {"ipv4_five_parts", "https://1.2.3.4.5/", std::nullopt, ""},
    {"number_after_name_is_refused", "https://evil.0x1/", std::nullopt, ""},
    {"ipv6_loopback", "https://[0:0:0:0:0:0:0:1]/", "[::1]", "https://[::1]/"},
    {"ipv6_with_ipv4_tail", "https://[::ffff:127.0.0.1]/", "[::ffff:7f00:1]", "https://[::ffff:7f00:1]/"},
    {"ipv6_unclosed", "https://[::1/", std::nullopt, ""},
    {"empty_host", "https://", std::nullopt, ""},
    {"empty_host_with_port", "https://:443/", std::nullopt, ""},
    {"empty_host_with_path", "https://?x", std::nullopt, ""},
    {"extra_slashes_are_skipped", "https:////evil.test/", "evil.test", "https://evil.test/"},
    {"no_slashes", "https:evil.test/", "evil.test", "https://evil.test/"},
    {"backslashes_as_slashes", "https:\\\\evil.test\\", "evil.test", "https://evil.test/"},
    {"default_port_dropped", "https://" + kPlatform + ":443/", kPlatform, "https://" + kPlatform + "/"},
    {"default_port_with_zeros_dropped", "https://" + kPlatform + ":00443/", kPlatform, "https://" + kPlatform + "/"},
    {"other_port_kept", "https://" + kPlatform + ":8443/", kPlatform, "https://" + kPlatform + ":8443/", "",
     "8443"},
    {"port_out_of_range", "https://" + kPlatform + ":65536/", std::nullopt, ""},
    {"port_with_letters", "https://" + kPlatform + ":44x/", std::nullopt, ""},
    {"file_localhost_is_empty", "file://LOCALHOST/etc", "", "file:///etc"},
};

class HostConfusion : public testing::TestWithParam<ConfusionCase> {};

TEST_P(HostConfusion, ReadsTheHostAsTheStandardDoes) {
  const ConfusionCase& c = GetParam();
  std::optional<weburl::Url> url = weburl::parse(c.input);
  if (!c.hostname) {
    EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
    return;
  }
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->hostname(), *c.hostname);
  EXPECT_EQ(url->href(), c.href);
  EXPECT_EQ(url->username(), c.username);
  EXPECT_EQ(url->port(), c.port);
}

INSTANTIATE_TEST_SUITE_P(Table, HostConfusion, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ConfusionCase>& info) { return info.param.name; });

}  // namespace
