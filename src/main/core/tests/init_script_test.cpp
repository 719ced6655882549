#include "vandik_core/init_script.hpp"

#include <gtest/gtest.h>

#include "test_support/print_row.hpp"
#include "vandik_config/settings.hpp"

#include <ostream>

#include <string>

namespace {

using test_support::PrintTo;

struct QuoteCase {
  const char* name;
  std::string input;
  std::string expected;
};

class QuoteScriptString : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteScriptString, ReadsBackExactly) { EXPECT_EQ(vandik::quote_script_string(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Table, QuoteScriptString,
    testing::Values(
        QuoteCase{"empty", "", R"("")"},
        QuoteCase{"plain_address", "https://app.vandik.io/app/teralune?standalone=1&sv=1.0.0.2",
                  R"("https://app.vandik.io/app/teralune?standalone=1&sv=1.0.0.2")"},
        QuoteCase{"double_quote", "a\"b", R"("a\"b")"},
        QuoteCase{"backslash", "a\\b", R"("a\\b")"},
        QuoteCase{"quote_then_backslash_at_end", "\"\\", R"("\"\\")"},
        QuoteCase{"single_quote_kept", "it's", R"("it's")"},
        QuoteCase{"tab", "a\tb", R"("a\tb")"},
        QuoteCase{"carriage_return_line_feed", "a\r\nb", R"("a\r\nb")"},
        QuoteCase{"nul", std::string("a\0b", 3), R"("a\0b")"},
        QuoteCase{"nul_before_digit", std::string("a\0" "1", 3), R"("a\u{0}1")"},
        QuoteCase{"nul_at_end", std::string("a\0", 2), R"("a\0")"},
        QuoteCase{"other_control", "a\x01\x1f\x7f", R"("a\u{1}\u{1f}\u{7f}")"},
        QuoteCase{"c1_control", "\xc2\x85", R"("\u{85}")"},
        QuoteCase{"combining_acute", "e\xcc\x81", R"("e\u{301}")"},
        QuoteCase{"persian_combining_fatha", "\xd8\xa8\xd9\x8e", "\"\xd8\xa8\\u{64e}\""},
        QuoteCase{"zero_width_non_joiner", "\xe2\x80\x8c", R"("\u{200c}")"},
        QuoteCase{"line_separator", "a\xe2\x80\xa8z", R"("a\u{2028}z")"},
        QuoteCase{"paragraph_separator", "\xe2\x80\xa9", R"("\u{2029}")"},
        QuoteCase{"no_break_space", "\xc2\xa0", R"("\u{a0}")"},
        QuoteCase{"ideographic_space", "\xe3\x80\x80", R"("\u{3000}")"},
        QuoteCase{"space_kept", "a b", R"("a b")"},
        QuoteCase{"private_use", "\xee\x80\x80", R"("\u{e000}")"},
        QuoteCase{"unassigned", "\xf4\x8f\xbf\xbf", R"("\u{10ffff}")"},
        QuoteCase{"byte_order_mark", "\xef\xbb\xbf", R"("\u{feff}")"},
        QuoteCase{"persian_text_kept", "\u062a\u0631\u0627\u0644\u0648\u0646", "\"\u062a\u0631\u0627\u0644\u0648\u0646\""},
        QuoteCase{"emoji_kept", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
        QuoteCase{"malformed_byte", "a\xff" "b", R"("a\u{fffd}b")"},
        QuoteCase{"truncated_sequence", "\xd8", R"("\u{fffd}")"},
        QuoteCase{"script_end_tag_harmless", "</script>", R"("</script>")"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptPrefix, MainWindowHasBothGlobals) {
  EXPECT_EQ(vandik::main_window_script_prefix("https://app.vandik.io/a\"b", "fa"),
            "window.__VD_PANEL_URL=\"https://app.vandik.io/a\\\"b\";\nwindow.__VD_BOOT_LANG=\"fa\";\n");
}

TEST(ScriptPrefix, MainWindowEmptyLanguageIsQuotedEmpty) {
  EXPECT_EQ(vandik::main_window_script_prefix("x", ""), "window.__VD_PANEL_URL=\"x\";\nwindow.__VD_BOOT_LANG=\"\";\n");
}

TEST(ScriptPrefix, ChildWindowHasOnlyThePanelAddress) {
  EXPECT_EQ(vandik::child_window_script_prefix("https://app.vandik.io/app/teralune?standalone=1&sv=1.0.0.2"),
            "window.__VD_PANEL_URL=\"https://app.vandik.io/app/teralune?standalone=1&sv=1.0.0.2\";\n");
}

TEST(WholeScript, MainWindowIsItsPrefixThenTheScriptUnchanged) {
  const std::string script = vandik::main_window_init_script("https://app.vandik.io/x\ty", "de");
  const std::string prefix = vandik::main_window_script_prefix("https://app.vandik.io/x\ty", "de");
  ASSERT_EQ(script.substr(0, prefix.size()), prefix);
  EXPECT_EQ(script.substr(prefix.size()), vandik::init_script_text());
}

struct ChildCase {
  const char* name;
  const char* panel_address;
  const char* written;
};

class ChildWindowScript : public testing::TestWithParam<ChildCase> {};

TEST_P(ChildWindowScript, PanelAddressAsTheParserWritesIt) {
  const std::string script = vandik::child_window_init_script(GetParam().panel_address);
  const std::string prefix = vandik::child_window_script_prefix(GetParam().written);
  ASSERT_EQ(script.substr(0, prefix.size()), prefix);
  EXPECT_EQ(script.substr(prefix.size()), vandik::init_script_text());
  EXPECT_EQ(script.find("__VD_BOOT_LANG="), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChildWindowScript,
    testing::Values(ChildCase{"compiled_in", "https://app.vandik.io/app/teralune?standalone=1&sv=1.0.0.2",
                              "https://app.vandik.io/app/teralune?standalone=1&sv=1.0.0.2"},
                    ChildCase{"upper_case_default_port", "HTTPS://APP.Vandik.IO:443/app/teralune?x=1",
                              "https://app.vandik.io/app/teralune?x=1"},
                    ChildCase{"other_port_kept", "https://app.vandik.io:8443/app/t", "https://app.vandik.io:8443/app/t"},
                    ChildCase{"unparsable_kept_as_given", "not an address", "not an address"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WholeScript, CarriesThePlatformDomainOfTheBuild) {
  const std::string_view text = vandik::init_script_text();
  std::string declaration = "var PLATFORM_DOMAIN = \"";
  declaration += vandik::config::platform_domain();
  declaration += "\";";
  EXPECT_NE(text.find(declaration), std::string_view::npos);
  EXPECT_EQ(text.find('@'), std::string_view::npos) << "a placeholder was left unfilled";
  // It ends as a complete statement, so nothing after it is swallowed.
  EXPECT_EQ(text.substr(text.size() - 6), "})();\n");
}

}  // namespace
