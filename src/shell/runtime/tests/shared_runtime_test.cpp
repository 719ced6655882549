#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstddef>
#include <functional>
#include <latch>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "shell_runtime/runtime.hpp"
#include "test_support.hpp"

namespace shell {
namespace {

using testing::Gate;
using testing::Tally;

Task<> report_on_main(Runtime& runtime, Tally& done) {
  (void)co_await runtime.on_main([] {});
  done.add();
}

// The only test of this process that reaches the shared runtime, so its first use is here.
TEST(SharedRuntime, ConcurrentFirstCallsBuildOneRuntimeWithOnePoster) {
  static bool first_run = true;
  if (!first_run) GTEST_SKIP() << "the shared runtime's first use was in an earlier run of this process";
  first_run = false;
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

Task<> hold_worker(Gate& gate) {
  gate.wait_unguarded();
  co_return;
}

Task<> hold_blocking_job(Runtime& runtime, Tally& entered, Gate& gate) {
  (void)co_await runtime.blocking([&] {
    entered.add();
    gate.wait_unguarded();
  });
}

Task<> hold_main_hop(Runtime& runtime, Tally& posted) {
  posted.add();
  (void)co_await runtime.on_main([] {});
}

// Leaves every kind of pending work behind and ends the process as the shell does, by exit().
[[noreturn]] void exit_with_work_pending() {
  // Leaked on purpose: jobs are still waiting on them while exit() runs.
  auto* gate = new Gate;
  auto* entered = new Tally;
  auto* posted = new Tally;
  auto* kept_closures = new std::vector<std::function<void()>>;
  auto* closures_mutex = new std::mutex;
  Runtime& runtime = Runtime::shared([=](std::function<void()> closure) {
    std::lock_guard lock(*closures_mutex);
    kept_closures->push_back(std::move(closure));  // a loop that never gets to them
  });
  const RuntimeLimits limits = RuntimeLimits::standard();
  for (std::size_t i = 0; i < limits.blocking_threads + limits.blocking_waiting; ++i) {
    runtime.spawn(hold_blocking_job(runtime, *entered, *gate));
  }
  (void)entered->wait_for_count(limits.blocking_threads);
  for (int i = 0; i < 8; ++i) runtime.spawn(hold_main_hop(runtime, *posted));
  (void)posted->wait_for_count(8);
  for (std::size_t i = 0; i < limits.workers; ++i) runtime.spawn(hold_worker(*gate));
  for (int i = 0; i < 100; ++i) runtime.spawn(hold_worker(*gate));  // queued behind busy workers
  std::exit(0);
}

TEST(SharedRuntimeDeathTest, ExitWithTasksPendingEndsTheProcessCleanly) {
  // A fresh process, so that the shared runtime there is built by the statement itself.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit_with_work_pending(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace shell
