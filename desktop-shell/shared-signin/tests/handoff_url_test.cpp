/*
 * Pins the text handling behind the sign-in handoff: percent-encoding bytes, cutting a page
 * address down to a path on its own origin, and building the session address from a ticket and
 * that path. Tables of input and expected output drive one parameterized test per function, and
 * two plain tests check properties that span many inputs or the configured origin. The rule that
 * ties them together is that a return path starts with one slash and cannot be read as another
 * host.
 */
#include "shared_signin/handoff_url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EncodeCase {
  const char* name;
  std::string bytes;
  std::string expected;
};

class PercentEncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(PercentEncodeTest, Encodes) { EXPECT_EQ(signin::percent_encode(GetParam().bytes), GetParam().expected); }

// Case names become part of the test names, so they must be unique within a table and use just
// letters, digits and underscores. The nul_byte row gives its length of 3 because a plain literal
// would end at the NUL. The percent row shows that existing escapes are encoded again: %41 becomes
// %2541.
INSTANTIATE_TEST_SUITE_P(
    Bytes, PercentEncodeTest,
    testing::Values(EncodeCase{"empty", "", ""},
                    EncodeCase{"unreserved_kept", "AZaz09-._~", "AZaz09-._~"},
                    EncodeCase{"slash_colon", "/:", "%2F%3A"},
                    EncodeCase{"space_is_not_plus", "a b", "a%20b"},
                    EncodeCase{"plus", "a+b", "a%2Bb"},
                    EncodeCase{"query_signs", "?&=#", "%3F%26%3D%23"},
                    EncodeCase{"percent", "%41", "%2541"},
                    EncodeCase{"utf8_bytes_upper_hex", "\xc3\xa9", "%C3%A9"},
                    EncodeCase{"nul_byte", std::string("a\0b", 3), "a%00b"},
                    EncodeCase{"high_and_control", "\xff\x7f\n", "%FF%7F%0A"},
                    EncodeCase{"other_signs", "!*'()@$,;[]", "%21%2A%27%28%29%40%24%2C%3B%5B%5D"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PathCase {
  const char* name;
  std::string address;
  std::string expected;
};

class ReturnPathTest : public testing::TestWithParam<PathCase> {};

TEST_P(ReturnPathTest, Takes) { EXPECT_EQ(signin::return_path(GetParam().address), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Addresses, ReturnPathTest,
    testing::Values(PathCase{"panel_address", "https://host/app/x?standalone=1&sv=1.0.0.2", "/app/x?standalone=1&sv=1.0.0.2"},
                    PathCase{"host_only", "https://host", "/"},
                    PathCase{"host_and_port", "https://host:8443", "/"},
                    PathCase{"query_without_path", "https://host?x=1", "/?x=1"},
                    PathCase{"fragment_without_path", "https://host#top", "/#top"},
                    PathCase{"double_slash_path", "https://host//x/p", "/x/p"},
                    PathCase{"triple_slash_path", "https://host///p", "/p"},
                    PathCase{"empty", "", "/"},
                    PathCase{"blank", " \t\n ", "/"},
                    PathCase{"trimmed_path", "  /a b  ", "/a b"},
                    PathCase{"unicode_blanks_trimmed", "\xe2\x80\x83https://h/p\xe3\x80\x80", "/p"},
                    PathCase{"no_scheme", "app/x", "/x"},
                    PathCase{"scheme_marker_in_query", "/p?u=https://h/q", "/q"},
                    PathCase{"slashes_only", "https://host////", "/"},
                    PathCase{"protocol_relative_stays_on_the_origin", "//evil.test/x", "/evil.test/x"},
                    PathCase{"root", "https://host/", "/"},
                    PathCase{"fragment_kept", "https://host/a#b?c", "/a#b?c"},
                    PathCase{"slashes_before_query", "https://host//?q", "/?q"},
                    PathCase{"only_slashes_after_query", "https://h?//x", "/?//x"},
                    PathCase{"backslash_after_the_slash", "https://h/\\evil.test/x", "/evil.test/x"},
                    PathCase{"backslashes_only", "https://h\\\\evil.test", "/"},
                    PathCase{"tab_between_slashes", "https://h/\t/evil.test", "/evil.test"},
                    PathCase{"line_break_between_slashes", "https://h/\r\n/evil.test", "/evil.test"},
                    PathCase{"tab_after_one_slash_kept", "https://h/\tp", "/\tp"},
                    PathCase{"backslash_later_kept", "https://h/a\\b", "/a\\b"}),
    [](const auto& info) { return std::string(info.param.name); });

// As a URL parser reads a path of an https address: "\" is "/", and tabs and line breaks are dropped.
std::string as_parsed(const std::string& path) {
  // For example, a slash, a tab, a backslash and b come out as //b, which a browser would take for
  // host b.
  std::string out;
  for (char c : path) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    out += c == '\\' ? '/' : c;
  }
  return out;
}

TEST(ReturnPath, NeverNamesAnotherHost) {
  // These addresses mix the characters that a URL parser drops or turns into slashes, with and
  // without a scheme, right where a path begins.
  for (const char* address : {"https://a//b", "////b", "x:////b", "\t//b", "https://h/\\/b", "https://h\\/b",
                              "https://h/\t\\b", "https://h/\n/\r\\b", "/\\\t/b"}) {
    const std::string path = signin::return_path(address);
    ASSERT_FALSE(path.empty()) << address;
    EXPECT_EQ(path[0], '/') << address;
    // Searching backwards from position 0 can match at the start alone, so the result is 0 exactly
    // when the parsed path begins with two slashes.
    EXPECT_NE(as_parsed(path).rfind("//", 0), 0u) << address << " gives " << path;
  }
}

struct SessionCase {
  const char* name;
  std::string ticket;
  std::string next;
  std::string expected_query;
};

class SessionUrlTest : public testing::TestWithParam<SessionCase> {};

TEST_P(SessionUrlTest, Builds) {
  EXPECT_EQ(signin::session_url(GetParam().ticket, GetParam().next),
            std::string(VANDIK_PLATFORM_ORIGIN) + "/api/sso/session" + GetParam().expected_query);
}

// The ampersand row shows why the ticket is encoded: its & and = become %26 and %3D, so it cannot
// add a next parameter of its own. Empty values still leave both parameter names in the query.
INSTANTIATE_TEST_SUITE_P(
    Tickets, SessionUrlTest,
    testing::Values(SessionCase{"spaced_ticket_and_query", "T 1", "/a?b=c", "?ticket=T%201&next=%2Fa%3Fb%3Dc"},
                    SessionCase{"panel_path", "abcDEF-_.~0123456", "/app/teralune?standalone=1&sv=1.0.0.2",
                                "?ticket=abcDEF-_.~0123456&next=%2Fapp%2Fteralune%3Fstandalone%3D1%26sv%3D1.0.0.2"},
                    SessionCase{"ampersand_in_ticket", "a&next=//evil", "/", "?ticket=a%26next%3D%2F%2Fevil&next=%2F"},
                    SessionCase{"empty_both", "", "", "?ticket=&next="}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionUrl, OriginIsAnHttpsOriginWithoutPath) {
  const std::string origin = VANDIK_PLATFORM_ORIGIN;
  ASSERT_EQ(origin.rfind("https://", 0), 0u);
  EXPECT_EQ(origin.find('/', 8), std::string::npos);
  EXPECT_EQ(signin::session_url("t", "/"), origin + "/api/sso/session?ticket=t&next=%2F");
}

}  // namespace
