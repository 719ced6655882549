/*
 * Drives BlockingPool directly with jobs built from closures, and checks when it takes or refuses
 * a job, when its threads start and end, and what its destructor waits for. A Gate holds jobs
 * inside run(), so that a test knows which threads are busy. A Tally lets the test thread wait for
 * progress made on the pool's threads before it looks at any result.
 */
#include "blocking_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "test_support.hpp"
#include "test_support/print_row.hpp"
#include "thread_name.hpp"

namespace shell {
namespace {

using testing::Gate;
using testing::Tally;

class FnJob final : public detail::BlockingJob {
 public:
  FnJob(std::function<void()> work, std::function<void()> then) : work_(std::move(work)), then_(std::move(then)) {}
  // An exception leaving this noexcept function would end the process, so the closures given to
  // job() must not throw.
  void run() noexcept override { work_(); }
  void finish() noexcept override {
    // job() passes an empty function when there is no second step, and calling an empty
    // std::function throws.
    if (then_) then_();
  }

 private:
  std::function<void()> work_;
  std::function<void()> then_;
};

std::unique_ptr<detail::BlockingJob> job(std::function<void()> work, std::function<void()> then = nullptr) {
  return std::make_unique<FnJob>(std::move(work), std::move(then));
}

// In each row, accepted is the smaller of submitted and max_threads + max_waiting: with 2 threads,
// 2 waiting and 6 submitted, 4 are accepted and 2 refused.
struct SaturationCase {
  const char* name;
  std::size_t max_threads;
  std::size_t max_waiting;
  std::size_t submitted;
  std::size_t accepted;  // the rest is refused with kSaturated
};

// Test listings and failures name the row, not its bytes.
using test_support::PrintTo;

class BlockingPoolSaturation : public ::testing::TestWithParam<SaturationCase> {};

TEST_P(BlockingPoolSaturation, AcceptsUpToThreadsPlusWaitingThenRefuses) {
  const SaturationCase& row = GetParam();
  // The gate and the tallies come before the pool because accepted jobs use them until the pool's
  // destructor has returned.
  Gate gate;
  Tally entered;
  Tally finished;
  std::size_t refused = 0;
  {
    BlockingPool pool(row.max_threads, row.max_waiting, std::chrono::seconds(30));
    for (std::size_t i = 0; i < row.submitted; ++i) {
      std::optional<JobError> error = pool.submit(job([&] {
        entered.add();
        gate.wait();
        finished.add();
      }));
      if (error) {
        EXPECT_EQ(error->code, JobErrorCode::kSaturated);
        ++refused;
      }
      // Let each running job reach the gate, so that the next submission meets busy threads only.
      if (i < row.max_threads) {
        ASSERT_TRUE(entered.wait_for_count(i + 1));
      }
    }
    // Threads follow demand up to the limit: the row with 3 threads and 8 jobs stops at 3 while
    // the other 5 jobs wait.
    EXPECT_EQ(pool.thread_count(), std::min(row.max_threads, row.submitted));
    gate.open();
  }
  // The pool is gone by now, so every accepted job has run and both counts are final.
  EXPECT_EQ(refused, row.submitted - row.accepted);
  EXPECT_EQ(finished.count(), row.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockingPoolSaturation,
    ::testing::Values(SaturationCase{"one_thread_no_queue", 1, 0, 3, 1},
                      SaturationCase{"two_threads_two_waiting", 2, 2, 6, 4},
                      SaturationCase{"four_threads_none_waiting", 4, 0, 5, 4},
                      SaturationCase{"room_for_all", 3, 10, 8, 8}),
    [](const ::testing::TestParamInfo<SaturationCase>& info) { return std::string(info.param.name); });

TEST(BlockingPool, RunsJobsOnNamedBlockingThreads) {
  Tally done;
  // Sized up front: each job writes only its own element, so the jobs need no lock among
  // themselves.
  std::vector<std::string> names(6);
  {
    BlockingPool pool(3, 10, std::chrono::seconds(30));
    for (std::size_t i = 0; i < names.size(); ++i) {
      ASSERT_FALSE(pool.submit(job([&, i] {
        names[i] = testing::this_thread_name();
        done.add();
      })));
    }
    ASSERT_TRUE(done.wait_for_count(names.size()));
  }
  for (const std::string& name : names) EXPECT_EQ(name, kBlockingThreadName);
}

TEST(BlockingPool, StartsThreadsOnlyOnDemand) {
  BlockingPool pool(16, 10, std::chrono::seconds(30));
  EXPECT_EQ(pool.thread_count(), 0u);
  Tally done;
  ASSERT_FALSE(pool.submit(job([&] { done.add(); })));
  ASSERT_TRUE(done.wait_for_count(1));
  // A single job can never have needed more than one thread.
  EXPECT_EQ(pool.peak(), 1u);
}

TEST(BlockingPool, AThreadThatHasHandedOnItsResultTakesTheNextJob) {
  // One thread and no queue: a task that goes straight on to its next job, as a resumed task
  // does, must find that thread free rather than be refused.
  BlockingPool pool(1, 0, std::chrono::seconds(30));
  // The second submission races with the thread's return from finish(), so many rounds give a
  // wrong order the chance to show.
  for (int round = 0; round < 200; ++round) {
    Tally handed_on;
    Tally second_ran;
    // The signal comes from finish(), the step in which a result is handed on, and not from run().
    ASSERT_FALSE(pool.submit(job([] {}, [&] { handed_on.add(); })));
    ASSERT_TRUE(handed_on.wait_for_count(1));
    std::optional<JobError> refused = pool.submit(job([] {}, [&] { second_ran.add(); }));
    // The message is read only when the assertion fails, and then refused does hold an error.
    ASSERT_FALSE(refused) << "round " << round << ": " << refused->message;
    ASSERT_TRUE(second_ran.wait_for_count(1));
  }
  EXPECT_EQ(pool.peak(), 1u);
}

TEST(BlockingPool, FinishRunsAfterRunOnTheSameThread) {
  BlockingPool pool(2, 0, std::chrono::seconds(30));
  std::string run_thread;
  std::string finish_thread;
  bool ran_first = false;
  Tally done;
  ASSERT_FALSE(pool.submit(job([&] { run_thread = testing::this_thread_name(); },
                               [&] {
                                 // run_thread stays empty until run() fills it, so finding text
                                 // here shows that run() came first.
                                 ran_first = !run_thread.empty();
                                 finish_thread = testing::this_thread_name();
                                 done.add();
                               })));
  ASSERT_TRUE(done.wait_for_count(1));
  EXPECT_TRUE(ran_first);
  EXPECT_EQ(run_thread, kBlockingThreadName);
  EXPECT_EQ(finish_thread, kBlockingThreadName);
}

TEST(BlockingPool, IdleThreadsEndAndNewOnesStartForLaterJobs) {
  BlockingPool pool(4, 10, std::chrono::milliseconds(1));
  Gate gate;
  Tally entered;
  Tally done;
  for (int i = 0; i < 4; ++i) {
    ASSERT_FALSE(pool.submit(job([&] {
      entered.add();
      gate.wait();
      done.add();
    })));
    // The job just submitted is now stuck at the gate, so the next one finds no free thread and
    // needs a new one. After four rounds there are four threads.
    ASSERT_TRUE(entered.wait_for_count(i + 1));
  }
  EXPECT_EQ(pool.thread_count(), 4u);
  gate.open();
  ASSERT_TRUE(done.wait_for_count(4));
  // With an idle time of one millisecond, all four threads should end. The job after this has to
  // start a thread from none, and brings done from 4 to 5.
  EXPECT_TRUE(pool.wait_until_at_most(0, testing::kHangGuard));
  ASSERT_FALSE(pool.submit(job([&] { done.add(); })));
  EXPECT_TRUE(done.wait_for_count(5));
}

TEST(BlockingPool, DestructionWaitsForTheJobsItHasTaken) {
  Gate gate;
  Tally entered;
  std::atomic<int> finished{0};
  auto pool = std::make_unique<BlockingPool>(2, 10, std::chrono::seconds(30));
  for (int i = 0; i < 6; ++i) {
    ASSERT_FALSE(pool->submit(job([&] {
      entered.add();
      gate.wait();
      finished.fetch_add(1);
    })));
  }
  // Two jobs now stand at the gate and the other four are still queued, so the destructor has both
  // kinds to finish.
  ASSERT_TRUE(entered.wait_for_count(2));
  // Opened from another thread because reset() blocks this one until all six jobs have run.
  std::thread opener([&] { gate.open(); });
  pool.reset();
  EXPECT_EQ(finished.load(), 6);
  opener.join();
}

}  // namespace
}  // namespace shell
