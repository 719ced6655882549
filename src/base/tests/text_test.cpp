/*
 * Runs tables of byte strings through the trimming and UTF-8 validation helpers. Each row holds
 * its input, the expected result and a name that becomes the suffix of the generated test, so
 * names must be unique within a table and use only letters, digits and underscores.
 */
#include "vandik_base/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "test_support/print_row.hpp"

namespace {

struct TrimRow {
  const char* name;
  std::string input;
  std::string trimmed;
};
using test_support::PrintTo;

class Trim : public testing::TestWithParam<TrimRow> {};

TEST_P(Trim, DropsWhiteSpaceAtTheEndsOnly) {
  EXPECT_EQ(base::trim_white_space(GetParam().input), GetParam().trimmed);
}

// In the cut-sequence row the last two bytes lack their third, so the backward walk meets
// malformed input at once and never reaches the space before them.
INSTANTIATE_TEST_SUITE_P(
    Table, Trim,
    testing::Values(TrimRow{"ascii_both_ends_inner_kept", " \t a b \r\n", "a b"},
                    TrimRow{"unicode_spaces", "\u00a0x\u2028", "x"},
                    TrimRow{"invalid_byte_kept", "\xff ", "\xff"},
                    TrimRow{"only_spaces", "   ", ""},
                    TrimRow{"empty", "", ""},
                    TrimRow{"ideographic_space_and_em_space", "\u3000\u2003a\u3000", "a"},
                    // A zero-width space is not White_Space: it stays.
                    TrimRow{"zero_width_space_kept", "\u200bx", "\u200bx"},
                    TrimRow{"cut_sequence_at_the_end_kept", "a \xe2\x80", "a \xe2\x80"}),
    [](const testing::TestParamInfo<TrimRow>& info) { return std::string(info.param.name); });

struct Utf8Row {
  const char* name;
  std::string bytes;
  bool valid;
};

class Utf8 : public testing::TestWithParam<Utf8Row> {};

TEST_P(Utf8, AcceptsWellFormedBytesOnly) { EXPECT_EQ(base::is_valid_utf8(GetParam().bytes), GetParam().valid); }

// The NUL row passes a length because a plain literal would end at the zero byte. The rejected
// rows would decode to '/' in two bytes, to U+D800 and to U+110000, just past the last code point.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8,
    testing::Values(Utf8Row{"cut_two_byte_sequence", "\xc3", false}, Utf8Row{"arabic_letter", "\xd8\xaa", true},
                    Utf8Row{"empty", "", true}, Utf8Row{"ascii_with_nul", std::string("a\0b", 3), true},
                    Utf8Row{"overlong_slash", "\xc0\xaf", false}, Utf8Row{"surrogate", "\xed\xa0\x80", false},
                    Utf8Row{"past_u10ffff", "\xf4\x90\x80\x80", false}, Utf8Row{"lone_continuation", "a\x80", false},
                    Utf8Row{"four_byte_emoji", "\xf0\x9f\x98\x80", true}),
    [](const testing::TestParamInfo<Utf8Row>& info) { return std::string(info.param.name); });

}  // namespace
