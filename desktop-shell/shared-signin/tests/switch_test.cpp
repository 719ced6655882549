/*
 * Checks which values of one environment variable turn shared sign-in off. Each row sets or unsets
 * the variable, asks the library, and TearDown clears it again so that no value leaks into the
 * next test.
 */
#include "shared_signin/switch.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "test_support/print_row.hpp"

namespace {

struct SwitchCase {
  const char* name;
  std::optional<std::string> value;
  bool enabled;
};
using test_support::PrintTo;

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

}  // namespace
