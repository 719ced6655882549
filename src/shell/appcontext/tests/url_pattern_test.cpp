/*
 * Checks the parser that turns an origin pattern's text into scheme, host, subdomain flag and
 * port, or into nothing when the text is not a bare origin. One parameterised test runs over a
 * table of accepted and rejected texts.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>

#include "shell_appcontext/capability.hpp"
#include "test_support/print_row.hpp"

namespace {

using test_support::PrintTo;

// One row: the text and the expected parts. When parses is false the remaining fields are never
// compared and only fill the row.
struct PatternCase {
  const char* name;
  std::string text;
  bool parses;
  std::string scheme;
  std::string host;
  bool any_subdomain;
  std::optional<std::uint16_t> port;
};

class ParseUrlPattern : public testing::TestWithParam<PatternCase> {};

TEST_P(ParseUrlPattern, ReadsOriginPatterns) {
  const PatternCase& c = GetParam();
  const auto pattern = shell::parse_url_pattern(c.text);
  // ASSERT ends the test on a mismatch, so the return below is reached only by rows that are meant
  // to fail, and the optional is never read while empty.
  ASSERT_EQ(pattern.has_value(), c.parses);
  if (!pattern) return;
  EXPECT_EQ(pattern->text, c.text);
  EXPECT_EQ(pattern->scheme, c.scheme);
  EXPECT_EQ(pattern->host, c.host);
  EXPECT_EQ(pattern->any_subdomain, c.any_subdomain);
  EXPECT_EQ(pattern->port, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseUrlPattern,
    testing::Values(
        PatternCase{"platform_origin", "https://app.vandik.io", true, "https", "app.vandik.io", false, std::nullopt},
        PatternCase{"second_host", "https://vandik.io", true, "https", "vandik.io", false, std::nullopt},
        PatternCase{"wildcard", "https://*.vandik.io", true, "https", "vandik.io", true, std::nullopt},
        PatternCase{"with_port", "https://app.vandik.io:8443", true, "https", "app.vandik.io", false, 8443},
        PatternCase{"with_path", "https://app.vandik.io/x", false, "", "", false, std::nullopt},
        PatternCase{"trailing_slash", "https://app.vandik.io/", false, "", "", false, std::nullopt},
        PatternCase{"upper_case", "https://APP.vandik.io", false, "", "", false, std::nullopt},
        PatternCase{"no_scheme", "app.vandik.io", false, "", "", false, std::nullopt},
        PatternCase{"bare_wildcard", "https://*", false, "", "", false, std::nullopt},
        PatternCase{"inner_wildcard", "https://a.*.vandik.io", false, "", "", false, std::nullopt},
        PatternCase{"user_information", "https://u@app.vandik.io", false, "", "", false, std::nullopt},
        PatternCase{"empty", "", false, "", "", false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
