#include "shared_signin/switch.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "shared_signin/text.hpp"

namespace {

struct SwitchCase {
  const char* name;
  std::optional<std::string> value;
  bool enabled;
};
void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class SwitchTest : public testing::TestWithParam<SwitchCase> {
 protected:
  void TearDown() override { unsetenv("VANDIK_SHARED_SIGNIN"); }
};

TEST_P(SwitchTest, ReadsTheVariable) {
  const SwitchCase& c = GetParam();
  if (c.value) setenv("VANDIK_SHARED_SIGNIN", c.value->c_str(), 1);
  else unsetenv("VANDIK_SHARED_SIGNIN");
  EXPECT_EQ(signin::shared_signin_enabled(), c.enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SwitchTest,
    testing::Values(SwitchCase{"unset", std::nullopt, true}, SwitchCase{"zero", "0", false},
                    SwitchCase{"zero_in_spaces", "  0 ", false}, SwitchCase{"zero_newline", "0\n", false},
                    SwitchCase{"zero_in_unicode_spaces", "\u20030\u3000", false},
                    SwitchCase{"empty", "", true}, SwitchCase{"double_zero", "00", true},
                    SwitchCase{"false", "false", true}, SwitchCase{"off", "off", true},
                    SwitchCase{"one", "1", true}, SwitchCase{"not_utf8", "0\xff", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TrimWhiteSpace, KeepsInnerTextAndInvalidBytes) {
  EXPECT_EQ(signin::trim_white_space(" \t a b \r\n"), "a b");
  EXPECT_EQ(signin::trim_white_space("\u00a0x\u2028"), "x");
  EXPECT_EQ(signin::trim_white_space("\xff "), "\xff");
  EXPECT_EQ(signin::trim_white_space("   "), "");
  EXPECT_FALSE(signin::is_valid_utf8("\xc3"));
  EXPECT_TRUE(signin::is_valid_utf8("\xd8\xaa"));
}

}  // namespace
