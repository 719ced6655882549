#include "vandik_core/speech.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "test_support/print_row.hpp"

namespace {

using test_support::PrintTo;

struct RateCase {
  const char* name;
  float rate;
  const char* expected;
};

class SpeechRate : public testing::TestWithParam<RateCase> {};

TEST_P(SpeechRate, MapsToTheClientsScale) { EXPECT_EQ(vandik::speech_rate_argument(GetParam().rate), GetParam().expected); }

// Absent and null arguments reach the rule as 1.0 (the command's default).
INSTANTIATE_TEST_SUITE_P(
    Table, SpeechRate,
    testing::Values(RateCase{"zero", 0.0f, "-90"}, RateCase{"negative", -3.0f, "-90"},
                    RateCase{"below_the_floor", 0.05f, "-90"}, RateCase{"floor", 0.1f, "-90"},
                    RateCase{"half", 0.5f, "-50"}, RateCase{"normal_or_absent", 1.0f, "0"},
                    RateCase{"one_and_a_half", 1.5f, "50"}, RateCase{"ceiling", 2.0f, "100"},
                    RateCase{"seven", 7.0f, "100"}, RateCase{"huge", 1e30f, "100"},
                    RateCase{"infinite", std::numeric_limits<float>::infinity(), "100"},
                    RateCase{"minus_infinite", -std::numeric_limits<float>::infinity(), "-90"},
                    RateCase{"quarter_step", 1.25f, "25"},
                    // -0.4999995 rounds to zero: no "-0", no "-1".
                    RateCase{"just_below_normal", 0.995f, "0"},
                    RateCase{"half_up_rounds_away_from_zero", 1.125f, "13"},
                    RateCase{"half_down_rounds_away_from_zero", 0.875f, "-13"},
                    RateCase{"not_a_number", std::numeric_limits<float>::quiet_NaN(), "0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpeechRate, StaysWithinTheClientsRangeForEveryInput) {
  for (float rate = -5.0f; rate < 5.0f; rate += 0.001f) {
    const int value = std::stoi(vandik::speech_rate_argument(rate));
    ASSERT_GE(value, -90) << rate;
    ASSERT_LE(value, 100) << rate;
  }
}

struct LanguageCase {
  const char* name;
  const char* lang;
  const char* expected;
};

class SpeechLanguage : public testing::TestWithParam<LanguageCase> {};

TEST_P(SpeechLanguage, CutsAtTheFirstSeparator) {
  EXPECT_EQ(vandik::speech_language(GetParam().lang), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpeechLanguage,
    testing::Values(LanguageCase{"hyphen", "fa-IR", "fa"}, LanguageCase{"underscore", "en_US", "en"},
                    LanguageCase{"case_kept", "EN-us", "EN"}, LanguageCase{"empty", "", ""},
                    LanguageCase{"leading_hyphen", "-x", ""}, LanguageCase{"bare", "de", "de"},
                    LanguageCase{"first_separator_wins", "zh_Hant-TW", "zh"}),
    [](const auto& info) { return std::string(info.param.name); });

std::string repeat(const std::string& unit, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

struct CutCase {
  const char* name;
  std::string text;
  std::string expected;
};

class SpeechCut : public testing::TestWithParam<CutCase> {};

TEST_P(SpeechCut, KeepsTheFirst400ScalarValues) { EXPECT_EQ(vandik::cut_speech_text(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Table, SpeechCut,
    testing::Values(CutCase{"empty", "", ""}, CutCase{"short", "salaam", "salaam"},
                    CutCase{"exactly_400", repeat("a", 400), repeat("a", 400)},
                    CutCase{"ascii_1000", repeat("a", 1000), repeat("a", 400)},
                    // Two bytes each: a cut by bytes would keep 200 letters.
                    CutCase{"persian_letters", repeat("\u0633", 500), repeat("\u0633", 400)},
                    // Four bytes and two UTF-16 units each: still one scalar value each.
                    CutCase{"emoji", repeat("\U0001F600", 401), repeat("\U0001F600", 400)},
                    CutCase{"mixed_never_splits_a_character", repeat("a", 399) + "\u0633\u0633",
                            repeat("a", 399) + "\u0633"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BlankCase {
  const char* name;
  std::string text;
  bool blank;
};

class SpeechBlank : public testing::TestWithParam<BlankCase> {};

TEST_P(SpeechBlank, OnlyUnicodeWhiteSpaceIsBlank) { EXPECT_EQ(vandik::is_blank_speech(GetParam().text), GetParam().blank); }

INSTANTIATE_TEST_SUITE_P(
    Table, SpeechBlank,
    testing::Values(BlankCase{"empty", "", true}, BlankCase{"spaces_and_line_breaks", "  \n\r\n \t ", true},
                    BlankCase{"ideographic_space", "\u3000", true}, BlankCase{"no_break_space", "\u00a0 ", true},
                    BlankCase{"next_line", "\u0085", true}, BlankCase{"line_separator", "\u2028", true},
                    // Not White_Space in Unicode, whatever a script's trim() says.
                    BlankCase{"byte_order_mark", "\ufeff", false}, BlankCase{"zero_width_space", "\u200b", false},
                    BlankCase{"leading_blanks_then_text", "   hi", false}, BlankCase{"a_dot", " . ", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ArgumentsCase {
  const char* name;
  std::string text;
  std::optional<std::string> lang;
  float rate;
  std::vector<std::string> expected;
};

class SpeechArguments : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(SpeechArguments, RateThenLanguageThenTheTextAfterTheMarker) {
  const ArgumentsCase& row = GetParam();
  EXPECT_EQ(vandik::speech_arguments(row.text, row.lang, row.rate), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpeechArguments,
    testing::Values(
        ArgumentsCase{"no_language", "salaam", std::nullopt, 1.0f, {"-r", "0", "--", "salaam"}},
        ArgumentsCase{"language_cut", "salaam", "fa-IR", 1.5f, {"-r", "50", "-l", "fa", "--", "salaam"}},
        ArgumentsCase{"empty_language_kept", "hi", "", 0.5f, {"-r", "-50", "-l", "", "--", "hi"}},
        ArgumentsCase{"text_that_looks_like_an_option", "-C", std::nullopt, 1.0f, {"-r", "0", "--", "-C"}},
        ArgumentsCase{"leading_blanks_passed_untrimmed", "  hi \n", "en_US", 2.0f,
                      {"-r", "100", "-l", "en", "--", "  hi \n"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
