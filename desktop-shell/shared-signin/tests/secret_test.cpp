#include "shared_signin/secret.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using signin::Secret;

TEST(Secret, MoveLeavesTheSourceEmpty) {
  Secret a(std::string(100, 's'));
  Secret b(std::move(a));
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): the wipe is what is tested
  EXPECT_EQ(b.reveal(), std::string(100, 's'));

  Secret c("short");
  c = std::move(b);
  EXPECT_TRUE(b.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(c.size(), 100u);
}

TEST(Secret, CopiesCompareEqualAndStayIndependent) {
  Secret a("token-value-1234");
  Secret b = a;
  EXPECT_EQ(a, b);
  b = Secret("other");
  EXPECT_EQ(a.reveal(), "token-value-1234");
  EXPECT_FALSE(a == b);
  Secret& same = a;
  a = same;  // self-assignment keeps the text
  EXPECT_EQ(a.reveal(), "token-value-1234");
}

}  // namespace
