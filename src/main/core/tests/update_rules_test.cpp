// The self-update's rules on page input: names, base64 and progress, as tables.

#include "vandik_core/update_rules.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string_view>
#include <string>
#include <vector>

#include "test_support/print_row.hpp"

namespace {

using vandik::InstallerKind;
using vandik::InstallerNameFault;
using vandik::InstallerStart;

using test_support::PrintTo;

struct NameCase {
  const char* name;
  std::string filename;
  std::optional<std::string> clean;  // nothing: refused with `fault`
  InstallerKind kind = InstallerKind::kExe;
  InstallerNameFault fault = InstallerNameFault::kBadName;
};

NameCase accepted(const char* name, std::string filename, std::string clean, InstallerKind kind) {
  return NameCase{name, std::move(filename), std::move(clean), kind};
}
NameCase refused(const char* name, std::string filename, InstallerNameFault fault) {
  return NameCase{name, std::move(filename), std::nullopt, InstallerKind::kExe, fault};
}

class CleanInstallerName : public testing::TestWithParam<NameCase> {};

TEST_P(CleanInstallerName, KeepsTheLastPartsSafeCharactersAndNeedsAKind) {
  const NameCase& row = GetParam();
  const auto got = vandik::clean_installer_name(row.filename);
  if (row.clean) {
    ASSERT_TRUE(got) << vandik::error_text(got.error());
    EXPECT_EQ(got.value().name, *row.clean);
    EXPECT_EQ(got.value().kind, row.kind);
  } else {
    ASSERT_FALSE(got) << got.value().name;
    EXPECT_EQ(got.error(), row.fault);
  }
}

const std::string k124(124, 'a');

INSTANTIATE_TEST_SUITE_P(
    Table, CleanInstallerName,
    testing::Values(
        accepted("windows_path", "C:\\Users\\me\\Setup-1.2.EXE", "Setup-1.2.EXE", InstallerKind::kExe),
        accepted("parent_steps", "../../evil.deb", "evil.deb", InstallerKind::kDeb),
        accepted("dots_around", "...app.AppImage...", "app.AppImage", InstallerKind::kAppImage),
        accepted("msi", "pkg_1.msi", "pkg_1.msi", InstallerKind::kMsi),
        accepted("mixed_slashes_last_wins", "a\\b/c\\d/x.deb", "x.deb", InstallerKind::kDeb),
        accepted("spaces_and_symbols_dropped", "my setup (1)!.exe", "mysetup1.exe", InstallerKind::kExe),
        accepted("non_ascii_letters_dropped", "ñandú-Setup.exe", "and-Setup.exe", InstallerKind::kExe),
        accepted("nul_dropped", std::string("a\0b.deb", 7), "ab.deb", InstallerKind::kDeb),
        accepted("exactly_128_bytes", k124 + ".deb", k124 + ".deb", InstallerKind::kDeb),
        accepted("dropped_characters_do_not_count", k124 + "  ###.deb", k124 + ".deb", InstallerKind::kDeb),
        accepted("kind_is_the_ending_only", "x.deb.exe", "x.deb.exe", InstallerKind::kExe),
        refused("tarball", "setup.tar.gz", InstallerNameFault::kUnsupportedKind),
        refused("kind_not_at_the_end", "setup.exe.txt", InstallerNameFault::kUnsupportedKind),
        refused("bare_kind_after_trim", "exe", InstallerNameFault::kUnsupportedKind),
        refused("only_slashes", "///", InstallerNameFault::kBadName),
        refused("trailing_backslash", "C:\\dir\\", InstallerNameFault::kBadName),
        refused("only_dots", "....", InstallerNameFault::kBadName),
        refused("only_dropped_characters", "안녕 !", InstallerNameFault::kBadName),
        refused("empty", "", InstallerNameFault::kBadName),
        refused("129_bytes", "a" + k124 + ".deb", InstallerNameFault::kBadName)),
    [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

TEST(InstallerNameFault, Texts) {
  EXPECT_EQ(vandik::error_text(InstallerNameFault::kBadName), "bad installer name");
  EXPECT_EQ(vandik::error_text(InstallerNameFault::kUnsupportedKind), "unsupported installer kind");
}

TEST(InstallerStart, ByEndingInAnyCase) {
  EXPECT_EQ(vandik::installer_start("Setup.EXE"), InstallerStart::kWithSwitches);
  EXPECT_EQ(vandik::installer_start("a.Msi"), InstallerStart::kWithSwitches);
  EXPECT_EQ(vandik::installer_start("app.APPIMAGE"), InstallerStart::kExecutable);
  EXPECT_EQ(vandik::installer_start("x.deb"), InstallerStart::kOpener);
  EXPECT_EQ(vandik::installer_start(""), InstallerStart::kOpener);
}

struct Base64Case {
  const char* name;
  std::string text;
  std::optional<std::string> bytes;  // nothing: bad base64
};

class DecodeBase64 : public testing::TestWithParam<Base64Case> {};

TEST_P(DecodeBase64, FollowsTheChunkRules) {
  const Base64Case& row = GetParam();
  std::vector<std::uint8_t> out(vandik::base64_decoded_bound(row.text.size()));
  const auto got = vandik::decode_base64(row.text, out.data());
  if (!row.bytes) {
    EXPECT_FALSE(got) << got.value();
    return;
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got.value())), *row.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeBase64,
    testing::Values(
        Base64Case{"three_bytes", "QUJD", "ABC"}, Base64Case{"padded_two", "QUI=", "AB"},
        Base64Case{"two_characters_one_byte", "QQ", "A"}, Base64Case{"lone_character_nothing", "Q", ""},
        Base64Case{"lone_final_character_after_a_group", "QUJDR", "ABC"},
        Base64Case{"three_characters_two_bytes", "QUJDREU", "ABCDE"},
        Base64Case{"space_inside_a_group", "QU JD", "ABC"},
        Base64Case{"every_blank_anywhere", " \tQ\r\nU\nJ D \t", "ABC"},
        Base64Case{"equals_ends_it", "QUJD=garbage", "ABC"},
        Base64Case{"equals_in_the_middle_of_a_group", "QUJDRE=U-!", "ABCD"},
        Base64Case{"bad_bytes_after_equals_ignored", "QQ==\xff", "A"},
        Base64Case{"leading_equals", "=QUJD", ""}, Base64Case{"empty", "", ""},
        Base64Case{"only_blanks", " \n", ""},
        Base64Case{"leftover_bits_not_checked", "QR", "A"},
        Base64Case{"full_alphabet", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn8=",
                   [] {
                     std::string s;
                     for (int i = 0; i < 128; ++i) s.push_back(static_cast<char>(i));
                     return s;
                   }()},
        Base64Case{"plus_and_slash", "+/+/", "\xfb\xff\xbf"},
        Base64Case{"url_safe_minus", "QU-D", std::nullopt},
        Base64Case{"url_safe_underscore", "QU_D", std::nullopt},
        Base64Case{"other_blank_form_feed", "QU\fJD", std::nullopt},
        Base64Case{"bad_byte_late_in_a_long_text", std::string(400, 'A') + "*", std::nullopt},
        Base64Case{"high_byte", "QUJ\x80", std::nullopt}, Base64Case{"nul_byte", std::string("QU\0D", 4), std::nullopt}),
    [](const testing::TestParamInfo<Base64Case>& info) { return std::string(info.param.name); });

// The rule as written, one character at a time: the decoder's whole-group shortcut must agree.
std::optional<std::string> reference_decode(std::string_view text) {
  std::string out;
  std::uint32_t pending = 0;
  int bits = 0;
  for (const char c : text) {
    const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
    if (c == '=') break;
    const std::size_t value = alphabet.find(c);
    if (value == std::string_view::npos || c == '\0') return std::nullopt;
    pending = pending << 6 | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((pending >> bits) & 0xFF));
    }
  }
  return out;
}

TEST(DecodeBase64, AgreesWithTheOneCharacterRuleOnMixedTexts) {
  // Digits with blanks, '=' and a bad byte sprinkled in, so groups are broken at every offset.
  const std::string pieces = "AQz+/9  \n\t\r=-";
  std::mt19937 random(11);
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 40, 'A');
    for (char& c : text) c = random() % 4 == 0 ? pieces[random() % pieces.size()] : pieces[random() % 6];
    std::vector<std::uint8_t> out(vandik::base64_decoded_bound(text.size()));
    const auto got = vandik::decode_base64(text, out.data());
    const auto expected = reference_decode(text);
    ASSERT_EQ(got.has_value(), expected.has_value()) << text;
    if (got) {
      ASSERT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got.value())), *expected) << text;
    }
  }
}

struct PercentCase {
  const char* name;
  std::uint64_t received;
  std::uint64_t total;
  std::int32_t percent;
};

class ProgressPercent : public testing::TestWithParam<PercentCase> {};

TEST_P(ProgressPercent, RoundsHalfAwayAndCaps) {
  const PercentCase& row = GetParam();
  EXPECT_EQ(vandik::progress_percent(row.received, row.total), row.percent);
}

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Table, ProgressPercent,
    testing::Values(PercentCase{"one_third", 1, 3, 33}, PercentCase{"two_thirds", 2, 3, 67},
                    PercentCase{"half_rounds_up", 1, 200, 1}, PercentCase{"just_under_half", 4, 1000, 0},
                    PercentCase{"nothing_yet", 0, 4096, 0}, PercentCase{"quarter", 1024, 4096, 25},
                    PercentCase{"all", 4096, 4096, 100}, PercentCase{"more_than_total", 9000, 4096, 100},
                    PercentCase{"total_unknown", 1024, 0, -1}, PercentCase{"nothing_of_unknown", 0, 0, -1},
                    PercentCase{"received_near_2_64_of_small_total", kMax - 1, 10, 100},
                    PercentCase{"received_near_2_64_of_itself", kMax - 1, kMax, 100},
                    PercentCase{"half_of_2_64", kMax / 2, kMax, 50},
                    PercentCase{"one_of_2_64", 1, kMax, 0}),
    [](const testing::TestParamInfo<PercentCase>& info) { return std::string(info.param.name); });

TEST(ProgressPayload, KeysInDeclaredOrderCompact) {
  EXPECT_EQ(vandik::progress_payload(1024, 4096).dump(), R"({"received":1024,"total":4096,"percent":25})");
  EXPECT_EQ(vandik::progress_payload(5, 0).dump(), R"({"received":5,"total":0,"percent":-1})");
  EXPECT_EQ(vandik::progress_payload(kMax, kMax).dump(),
            R"({"received":18446744073709551615,"total":18446744073709551615,"percent":100})");
}

}  // namespace
