#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "shell_runtime/runtime.hpp"
#include "test_support.hpp"

namespace shell {
namespace {

using testing::Tally;

Task<> report_on_main(Runtime& runtime, Tally& done) {
  (void)co_await runtime.on_main([] {});
  done.add();
}

// The only test of this process that reaches the shared runtime, so its first use is here.
TEST(SharedRuntime, ConcurrentFirstCallsBuildOneRuntimeWithOnePoster) {
  constexpr std::size_t kCallers = 16;
  const std::size_t built_before = Runtime::built_for_testing();
  std::vector<std::atomic<int>> posts_by_caller(kCallers);
  std::vector<Runtime*> seen(kCallers, nullptr);
  std::latch start(kCallers);
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < kCallers; ++i) {
    callers.emplace_back([&, i] {
      Poster poster = [&posts_by_caller, i](std::function<void()> closure) {
        posts_by_caller[i].fetch_add(1);
        closure();  // this stand-in loop runs it at once, on the posting worker
      };
      start.arrive_and_wait();
      seen[i] = &Runtime::shared(std::move(poster));
    });
  }
  for (std::thread& caller : callers) caller.join();

  EXPECT_EQ(Runtime::built_for_testing(), built_before + 1);
  EXPECT_EQ(std::set<Runtime*>(seen.begin(), seen.end()).size(), 1u);

  Tally done;
  constexpr int kTasks = 50;
  for (int i = 0; i < kTasks; ++i) Runtime::shared(nullptr).spawn(report_on_main(*seen[0], done));
  ASSERT_TRUE(done.wait_for_count(kTasks));
  // One caller's poster serves every task; the others were never kept.
  int callers_used = 0;
  int posts = 0;
  for (std::atomic<int>& count : posts_by_caller) {
    if (count.load() > 0) ++callers_used;
    posts += count.load();
  }
  EXPECT_EQ(callers_used, 1);
  EXPECT_EQ(posts, kTasks);
}

}  // namespace
}  // namespace shell
