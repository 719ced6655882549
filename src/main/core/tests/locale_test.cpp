#include "vandik_core/locale.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>

#include "env_guard.hpp"
#include "test_support/print_row.hpp"

namespace {

using test_support::PrintTo;

using vandik::testing_env::EnvGuard;

const std::string kPersian = "\u062a\u0631\u0627\u0644\u0648\u0646";
const std::string kEnglish = "Teralune";

struct LocaleEnv {
  std::optional<std::string> language, lc_all, lc_messages, lang;
};

void put_all(const LocaleEnv& env) {
  EnvGuard::put("LANGUAGE", env.language);
  EnvGuard::put("LC_ALL", env.lc_all);
  EnvGuard::put("LC_MESSAGES", env.lc_messages);
  EnvGuard::put("LANG", env.lang);
}

struct NameCase {
  const char* name;
  LocaleEnv env;
  std::string expected;
};

class DisplayName : public testing::TestWithParam<NameCase> {
 protected:
  EnvGuard guard_{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
};

TEST_P(DisplayName, FollowsTheLocale) {
  put_all(GetParam().env);
  EXPECT_EQ(vandik::display_name(), GetParam().expected);
}

const auto kNone = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Table, DisplayName,
    testing::Values(
        NameCase{"nothing_set", {kNone, kNone, kNone, kNone}, kEnglish},
        NameCase{"only_language_fa", {"fa", kNone, kNone, kNone}, kEnglish},
        NameCase{"lang_fa_ir", {kNone, kNone, kNone, "fa_IR.UTF-8"}, kPersian},
        NameCase{"lc_all_wins", {kNone, "en_US.UTF-8", kNone, "fa_IR"}, kEnglish},
        NameCase{"lc_all_spaces_skipped", {kNone, "   ", kNone, "fa_IR"}, kPersian},
        NameCase{"lc_all_empty_skipped", {kNone, "", kNone, "fa_IR"}, kPersian},
        NameCase{"lc_messages_before_lang", {kNone, kNone, "fa_IR", "en_US"}, kPersian},
        NameCase{"lc_all_not_utf8_skipped", {kNone, "en\xff", kNone, "fa"}, kPersian},
        NameCase{"lc_all_trimmed", {kNone, " fa_IR.UTF-8\n", kNone, kNone}, kPersian},
        NameCase{"lang_c_with_language_fa", {"fa", kNone, kNone, "C"}, kEnglish},
        NameCase{"lang_posix_with_language_fa", {"fa", kNone, kNone, "POSIX"}, kEnglish},
        NameCase{"lang_c_utf8_with_language_fa", {"fa", kNone, kNone, "C.UTF-8"}, kEnglish},
        NameCase{"language_fa_en", {"fa:en", kNone, kNone, "en_US"}, kPersian},
        NameCase{"language_en_fa", {"en:fa", kNone, kNone, "en_US"}, kEnglish},
        NameCase{"language_empty_pieces_skipped", {"::fa", kNone, kNone, "en_US"}, kPersian},
        NameCase{"language_blank_pieces_keep_lang", {" : ", kNone, kNone, "fa_IR"}, kPersian},
        NameCase{"language_blank_pieces_keep_english", {" : ", kNone, kNone, "en_US"}, kEnglish},
        NameCase{"language_not_utf8_ignored", {"en\xff", kNone, kNone, "fa_IR"}, kPersian},
        NameCase{"language_piece_trimmed", {"  pes :en", kNone, kNone, "en_US"}, kPersian},
        NameCase{"lowercase_c_is_a_tag", {kNone, kNone, kNone, "c"}, kEnglish},
        NameCase{"language_only_counts_with_a_locale", {"fa", "", "", ""}, kEnglish}),
    [](const auto& info) { return std::string(info.param.name); });

struct LangCase {
  const char* name;
  LocaleEnv env;
  std::string expected;
};

class BootLanguage : public testing::TestWithParam<LangCase> {
 protected:
  EnvGuard guard_{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
};

TEST_P(BootLanguage, TakesTheFirstTwoLetterCode) {
  put_all(GetParam().env);
  EXPECT_EQ(vandik::boot_language(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BootLanguage,
    testing::Values(
        LangCase{"nothing_set", {kNone, kNone, kNone, kNone}, ""},
        LangCase{"lang_fa_ir", {kNone, kNone, kNone, "fa_IR.UTF-8"}, "fa"},
        LangCase{"lc_all_c_then_lang_de", {kNone, "C", kNone, "de_DE"}, "de"},
        LangCase{"lang_fil_ph_alone", {kNone, kNone, kNone, "fil_PH"}, ""},
        LangCase{"posix_skipped", {kNone, "POSIX", kNone, "en_GB"}, "en"},
        LangCase{"empty_skipped", {kNone, "", "", "ru_RU"}, "ru"},
        LangCase{"upper_case_folded", {kNone, kNone, kNone, "DE_at"}, "de"},
        LangCase{"dot_separator", {kNone, kNone, kNone, "fr.UTF-8"}, "fr"},
        LangCase{"hyphen_separator", {kNone, kNone, kNone, "pt-BR"}, "pt"},
        LangCase{"at_separator", {kNone, kNone, kNone, "sr@latin"}, "sr"},
        LangCase{"lc_all_wins", {kNone, "it_IT", "es_ES", "fa_IR"}, "it"},
        LangCase{"lc_messages_second", {kNone, "fil", "es_ES", "fa_IR"}, "es"},
        LangCase{"not_utf8_skipped", {kNone, "f\xff", kNone, "fa"}, "fa"},
        LangCase{"language_not_read", {"fa", kNone, kNone, kNone}, ""},
        LangCase{"blank_not_trimmed", {kNone, kNone, kNone, " fa_IR"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
