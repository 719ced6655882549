/*
 * Checks a registry that holds at most one object per type, with the type itself as the key.
 * manage<T>() builds the object from its arguments and tells whether it was the first; lookup<T>()
 * gives a pointer to it, or null. The cases cover a missing type, a repeated registration, two
 * types side by side and threads racing to register one.
 */
#include "shell/state.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace shell {
namespace {

struct Slot {
  std::mutex mutex;  // not movable: built in place
  int value = 0;
  explicit Slot(int v) : value(v) {}
};

TEST(StateRegistry, LookupOfAnUnregisteredTypeIsEmpty) {
  StateRegistry registry;
  EXPECT_EQ(registry.lookup<Slot>(), nullptr);
}

TEST(StateRegistry, FirstRegistrationWinsAndLaterOnesLeaveItUntouched) {
  StateRegistry registry;
  EXPECT_TRUE(registry.manage<Slot>(1));
  Slot* first = registry.lookup<Slot>();
  ASSERT_NE(first, nullptr);
  // 5 differs from both constructor arguments, so the last check would notice a rebuilt or
  // replaced object.
  first->value = 5;
  EXPECT_FALSE(registry.manage<Slot>(2));
  EXPECT_EQ(registry.lookup<Slot>(), first);
  EXPECT_EQ(registry.lookup<Slot>()->value, 5);
}

TEST(StateRegistry, TypesAreKeptApart) {
  StateRegistry registry;
  ASSERT_TRUE(registry.manage<Slot>(3));
  ASSERT_TRUE(registry.manage<std::string>("text"));
  EXPECT_EQ(registry.lookup<Slot>()->value, 3);
  EXPECT_EQ(*registry.lookup<std::string>(), "text");
  EXPECT_EQ(registry.lookup<int>(), nullptr);
}

TEST(StateRegistry, RacingRegistrationsRegisterExactlyOnce) {
  StateRegistry registry;
  std::vector<std::thread> threads;
  std::atomic<int> winners{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      if (registry.manage<Slot>(i)) ++winners;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(winners.load(), 1);
  EXPECT_NE(registry.lookup<Slot>(), nullptr);
}

}  // namespace
}  // namespace shell
