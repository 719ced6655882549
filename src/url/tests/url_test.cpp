// The URL interface: every getter, host and path kinds, ill-formed UTF-8 and the serializer's edge.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_support/print_row.hpp"
#include "weburl/url.hpp"

namespace {

struct GetterCase {
  const char* name;
  std::string input;
  std::string href, protocol, username, password, host, hostname, port, pathname, search, hash;
  bool has_host;
  bool has_opaque_path;
};

using test_support::PrintTo;

const GetterCase kGetterCases[] = {
    {"everything_set", "HTTPS://us%65r:p%40ss@App.Vandik.IO:8443/a/./b/../c?q=1&r= 2#frag ment",
     "https://us%65r:p%40ss@app.vandik.io:8443/a/c?q=1&r=%202#frag%20ment", "https:", "us%65r", "p%40ss",
     "app.vandik.io:8443", "app.vandik.io", "8443", "/a/c", "?q=1&r=%202", "#frag%20ment", true, false},
    {"password_only", "https://:secret@host/", "https://:secret@host/", "https:", "", "secret", "host", "host", "",
     "/", "", "", true, false},
    {"empty_query_and_fragment", "https://host/?#", "https://host/?#", "https:", "", "", "host", "host", "", "/",
     "", "", true, false},
    {"special_query_encodes_apostrophe", "https://host/?a'b", "https://host/?a%27b", "https:", "", "", "host",
     "host", "", "/", "?a%27b", "", true, false},
    {"non_special_query_keeps_apostrophe", "foo://host/?a'b", "foo://host/?a'b", "foo:", "", "", "host", "host", "",
     "/", "?a'b", "", true, false},
    {"non_special_empty_host", "foo://", "foo://", "foo:", "", "", "", "", "", "", "", "", true, false},
    {"non_special_opaque_host_keeps_case", "foo://ExAmple:99/x", "foo://ExAmple:99/x", "foo:", "", "",
     "ExAmple:99", "ExAmple", "99", "/x", "", "", true, false},
    {"non_special_no_host", "foo:/a/b", "foo:/a/b", "foo:", "", "", "", "", "", "/a/b", "", "", false, false},
    {"double_slash_path_without_host", "web+demo:/.//not-a-host/", "web+demo:/.//not-a-host/", "web+demo:", "",
     "", "", "", "", "//not-a-host/", "", "", false, false},
    {"opaque_path", "mailto:Someone@Example.com?subject=hi", "mailto:Someone@Example.com?subject=hi", "mailto:",
     "", "", "", "", "", "Someone@Example.com", "?subject=hi", "", false, true},
    {"opaque_path_space_before_fragment", "data:a #x", "data:a%20#x", "data:", "", "", "", "", "", "a%20", "",
     "#x", false, true},
    {"ill_formed_utf8_becomes_replacement", std::string("https://host/\xC3(\xFF"),
     "https://host/%EF%BF%BD(%EF%BF%BD", "https:", "", "", "host", "host", "", "/%EF%BF%BD(%EF%BF%BD", "", "",
     true, false},
    {"file_drive_letter", "file:///C|/x/../..", "file:///C:/", "file:", "", "", "", "", "", "/C:/", "", "", true,
     false},
    {"ws_default_port", "ws://host:80/", "ws://host/", "ws:", "", "", "host", "host", "", "/", "", "", true, false},
    {"ftp_other_port", "ftp://host:80/", "ftp://host:80/", "ftp:", "", "", "host:80", "host", "80", "/", "", "",
     true, false},
};

class Getters : public testing::TestWithParam<GetterCase> {};

TEST_P(Getters, MatchTheStandardsInterface) {
  const GetterCase& c = GetParam();
  std::optional<weburl::Url> url = weburl::parse(c.input);
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href(), c.href);
  EXPECT_EQ(url->protocol(), c.protocol);
  EXPECT_EQ(url->scheme() + ":", c.protocol);
  EXPECT_EQ(url->username(), c.username);
  EXPECT_EQ(url->password(), c.password);
  EXPECT_EQ(url->host(), c.host);
  EXPECT_EQ(url->hostname(), c.hostname);
  EXPECT_EQ(url->port(), c.port);
  EXPECT_EQ(url->pathname(), c.pathname);
  EXPECT_EQ(url->search(), c.search);
  EXPECT_EQ(url->hash(), c.hash);
  EXPECT_EQ(url->has_host(), c.has_host);
  EXPECT_EQ(url->has_opaque_path(), c.has_opaque_path);

  std::optional<weburl::Url> again = weburl::parse(url->href());
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(*again == *url) << "re-parsed as " << again->href();
}

INSTANTIATE_TEST_SUITE_P(Table, Getters, testing::ValuesIn(kGetterCases),
                         [](const testing::TestParamInfo<GetterCase>& info) { return info.param.name; });

struct RefusedCase {
  const char* name;
  std::string input;
};

const RefusedCase kRefusedCases[] = {
    {"empty", ""},
    {"only_blanks", " \t\n "},
    {"relative_path", "/app/teralune"},
    {"no_scheme", "app.vandik.io/path"},
    {"scheme_starts_with_digit", "1http://host/"},
    {"scheme_with_bad_code_point", "ht_tp://host/"},
    {"forbidden_code_point_in_opaque_host", "foo://a<b/"},
    {"forbidden_code_point_in_domain", "https://a%25b/"},
    {"disallowed_code_point_in_domain", "https://a\uFFFDb/"},
    {"bidi_rule_broken", "https://a\u05D0/"},
    {"zero_width_joiner_out_of_context", "https://a\u200Db/"},
    {"embedded_nul_in_host", std::string("https://a\0b/", 12)},
    {"file_host_with_port", "file://host:80/"},
};

class Refused : public testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, FailsRatherThanGuessing) {
  std::optional<weburl::Url> url = weburl::parse(GetParam().input);
  EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
}

INSTANTIATE_TEST_SUITE_P(Table, Refused, testing::ValuesIn(kRefusedCases),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

}  // namespace
