/*
 * A single table runs is_valid_label over accepted and refused window labels, each row being an
 * independent case named after what it tries.
 */
#include "labels.hpp"

#include <gtest/gtest.h>

#include <string>

#include "test_support/print_row.hpp"

namespace shell {
namespace {

struct LabelCase {
  const char* name;
  std::string label;
  bool valid;
};
using test_support::PrintTo;

class LabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelTest, Validity) { EXPECT_EQ(is_valid_label(GetParam().label), GetParam().valid); }

// The NUL row passes its length of 5 explicitly, because a string built from the bare literal
// would end at the NUL and become "ma". The star row shows that a window pattern is not itself a
// label.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelTest,
    ::testing::Values(LabelCase{"main", "main", true}, LabelCase{"battle", "vandik-battle-7", true},
                      LabelCase{"all_allowed_punctuation", "a-b/c:d_e", true}, LabelCase{"empty", "", false},
                      LabelCase{"space", "main ", false}, LabelCase{"dot", "a.b", false},
                      LabelCase{"nul", std::string("ma\0in", 5), false}, LabelCase{"non_ascii", "\xd9\x88", false},
                      LabelCase{"star", "private-*", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shell
