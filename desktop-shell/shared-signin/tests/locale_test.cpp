/*
 * Checks signin::is_persian_locale against a table of locale strings, each with the answer it must
 * give. The codes fa, fas, per, pes and prs are expected to match in either letter case, alone or
 * before a separator, once surrounding white space is dropped. Each row runs as its own test,
 * named by the row.
 */
#include "shared_signin/locale.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "test_support/print_row.hpp"

namespace {

using test_support::PrintTo;

struct PersianCase {
  const char* name;
  std::string locale;
  bool persian;
};

class PersianLocale : public testing::TestWithParam<PersianCase> {};

TEST_P(PersianLocale, MatchesTheLanguageCodes) { EXPECT_EQ(signin::is_persian_locale(GetParam().locale), GetParam().persian); }

// The code must end at a separator or at the end of the string: "fa_IR.UTF-8" gives "fa" at the
// underscore, while "farsi" runs on and fails.
INSTANTIATE_TEST_SUITE_P(
    Table, PersianLocale,
    testing::Values(PersianCase{"fa", "fa", true}, PersianCase{"fa_ir_utf8", "fa_IR.UTF-8", true},
                    PersianCase{"upper_FA", "FA", true}, PersianCase{"mixed_Fas", "Fas", true},
                    PersianCase{"per_with_hyphen", "PER-x", true}, PersianCase{"pes_with_modifier", "pes@foo", true},
                    PersianCase{"prs_with_codeset", "prs.UTF-8", true},
                    PersianCase{"trimmed", " \tfa_IR\n", true},
                    PersianCase{"unicode_space_trimmed", "\u3000fa\u00a0", true},
                    PersianCase{"fa_hyphen", "fa-", true},
                    PersianCase{"farsi", "farsi", false}, PersianCase{"f", "f", false},
                    PersianCase{"starts_with_underscore", "_fa", false}, PersianCase{"empty", "", false},
                    PersianCase{"blank", "   ", false}, PersianCase{"english", "en_US", false},
                    PersianCase{"dotted_first", ".fa", false}, PersianCase{"inner_space", "f a", false},
                    PersianCase{"non_ascii_not_folded", "F\xc3\x80", false},
                    PersianCase{"turkish_dotted_capital_i_not_folded", "PER\xc4\xb0", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
