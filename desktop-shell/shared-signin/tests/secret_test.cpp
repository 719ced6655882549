#include "shared_signin/secret.hpp"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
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

// The VmFlags of the mapping that holds `address`, from /proc/self/smaps.
std::string vm_flags_of(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
      inside = at >= from && at < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return "";
}

TEST(Secret, BytesAreLeftOutOfCoreDumps) {
  for (const Secret& s : {Secret(std::string(40, 't')), Secret(std::string(10000, 'u')), Secret("token-1234567890ab")}) {
    const std::string flags = vm_flags_of(s.reveal().data());
    ASSERT_FALSE(flags.empty());
    EXPECT_NE(flags.find(" dd"), std::string::npos) << flags;
  }
  // An ordinary heap buffer is dumped: the check can fail.
  std::string plain(100000, 'p');
  EXPECT_EQ(vm_flags_of(plain.data()).find(" dd"), std::string::npos);
}

TEST(Secret, WipeStringClearsTheWholeBuffer) {
  std::string text(64, 'k');
  text.resize(8);  // a shorter value leaves the older bytes behind in the buffer
  const char* buffer = text.data();
  const std::size_t capacity = text.capacity();
  signin::wipe_string(text);
  EXPECT_TRUE(text.empty());
  ASSERT_EQ(text.data(), buffer);  // still the same buffer, owned by `text`
  EXPECT_EQ(std::string(buffer, capacity), std::string(capacity, '\0'));
}

}  // namespace
