// Host parsing and serialising, seen through hostname(): IPv4 forms, IPv6 compression, opaque hosts.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_support/print_row.hpp"
#include "weburl/url.hpp"

namespace {

struct HostCase {
  const char* name;
  std::string input;
  std::optional<std::string> hostname;  // nothing: the input must fail to parse
};

using test_support::PrintTo;

const HostCase kHostCases[] = {
    {"ipv4_dotted", "http://192.168.0.1/", "192.168.0.1"},
    {"ipv4_three_parts_last_takes_two_bytes", "http://10.1.258/", "10.1.1.2"},
    {"ipv4_max", "http://4294967295/", "255.255.255.255"},
    {"ipv4_max_plus_one", "http://4294967296/", std::nullopt},
    {"ipv4_empty_hex_is_zero", "http://0x.0x.0/", "0.0.0.0"},
    {"ipv4_upper_case_hex_prefix", "http://0XfF.1/", "255.0.0.1"},
    {"ipv4_many_leading_zeros", "http://00000000000000000000000000000010.0.0.1/", "8.0.0.1"},
    {"ipv4_huge_number_does_not_wrap", "http://18446744073709551617/", std::nullopt},
    {"ipv4_empty_part", "http://1..2/", std::nullopt},
    // Only a last part that is a number makes the host IPv4; otherwise it stays a domain.
    {"two_trailing_dots_is_a_domain", "http://1.2.3.4../", "1.2.3.4.."},
    {"last_part_letter_is_a_domain", "http://1.2.3.a/", "1.2.3.a"},
    {"last_part_bad_octal_is_a_domain", "http://1.2.3.0a/", "1.2.3.0a"},
    {"ipv4_last_part_bad_octal_digit", "http://1.2.3.09/", std::nullopt},
    {"ipv4_last_part_hex", "http://1.2.3.0xA/", "1.2.3.10"},
    {"ipv6_all_zero", "http://[::]/", "[::]"},
    {"ipv6_longest_zero_run_compressed", "http://[1:0:0:2:0:0:0:3]/", "[1:0:0:2::3]"},
    {"ipv6_first_of_equal_runs_compressed", "http://[1:0:0:2:0:0:3:4]/", "[1::2:0:0:3:4]"},
    {"ipv6_single_zero_not_compressed", "http://[1:0:2:3:4:5:6:7]/", "[1:0:2:3:4:5:6:7]"},
    {"ipv6_leading_zeros_and_case", "http://[0001:00AB:0:0:0:0:0:FFFF]/", "[1:ab::ffff]"},
    {"ipv6_trailing_compression", "http://[1::]/", "[1::]"},
    {"ipv6_ipv4_tail", "http://[::1.2.3.4]/", "[::102:304]"},
    {"ipv6_ipv4_tail_leading_zero", "http://[::1.2.3.04]/", std::nullopt},
    {"ipv6_ipv4_tail_too_short", "http://[::1.2.3]/", std::nullopt},
    {"ipv6_nine_pieces", "http://[1:2:3:4:5:6:7:8:9]/", std::nullopt},
    {"ipv6_seven_pieces", "http://[1:2:3:4:5:6:7]/", std::nullopt},
    {"ipv6_two_compressions", "http://[1::2::3]/", std::nullopt},
    {"ipv6_five_hex_digits", "http://[12345::]/", std::nullopt},
    {"ipv6_zone_id", "http://[fe80::1%25eth0]/", std::nullopt},
    {"ipv6_in_non_special_url", "foo://[::1]:5/", "[::1]"},
    {"opaque_host_percent_encodes_non_ascii", "foo://\u00FC.x/", "%C3%BC.x"},
    {"opaque_host_keeps_percent_escapes", "foo://a%2Fb/", "a%2Fb"},
    {"domain_with_percent_encoded_utf8", "http://%C3%BC.example/", "xn--tda.example"},
    {"domain_with_ill_formed_percent_encoding", "http://%C3.example/", std::nullopt},
    {"domain_transitional_sharp_s_kept", "http://stra\u00DFe.example/", "xn--strae-oqa.example"},
    // CheckHyphens and VerifyDnsLength are off in the Standard.
    {"domain_leading_and_trailing_hyphen", "http://-\u00FC-.example/", "xn-----xka.example"},
    {"domain_hyphens_in_third_and_fourth", "http://ab--\u00FC.example/", "xn--ab---3ra.example"},
    {"domain_label_over_63_bytes", "http://\u00FC" + std::string(70, 'a') + ".example/",
     "xn--" + std::string(70, 'a') + "-tgh.example"},
    {"domain_empty_label", "http://a..\u00FC/", "a..xn--tda"},
};

class Hosts : public testing::TestWithParam<HostCase> {};

TEST_P(Hosts, ParseAndSerialiseAsTheStandardSays) {
  const HostCase& c = GetParam();
  std::optional<weburl::Url> url = weburl::parse(c.input);
  if (!c.hostname) {
    EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
    return;
  }
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->hostname(), *c.hostname);
}

INSTANTIATE_TEST_SUITE_P(Table, Hosts, testing::ValuesIn(kHostCases),
                         [](const testing::TestParamInfo<HostCase>& info) { return info.param.name; });

}  // namespace
