#include "blocking_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.hpp"
#include "thread_name.hpp"

namespace shell {
namespace {

using testing::Gate;
using testing::Tally;

class FnJob final : public detail::BlockingJob {
 public:
  explicit FnJob(std::function<void()> fn) : fn_(std::move(fn)) {}
  void run() noexcept override { fn_(); }

 private:
  std::function<void()> fn_;
};

std::unique_ptr<detail::BlockingJob> job(std::function<void()> fn) { return std::make_unique<FnJob>(std::move(fn)); }

struct SaturationCase {
  const char* name;
  std::size_t max_threads;
  std::size_t max_waiting;
  std::size_t submitted;
  std::size_t accepted;  // the rest is refused with kSaturated
};

class BlockingPoolSaturation : public ::testing::TestWithParam<SaturationCase> {};

TEST_P(BlockingPoolSaturation, AcceptsUpToThreadsPlusWaitingThenRefuses) {
  const SaturationCase& row = GetParam();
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
    EXPECT_EQ(pool.thread_count(), std::min(row.max_threads, row.submitted));
    gate.open();
  }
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
  EXPECT_EQ(pool.peak(), 1u);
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
    ASSERT_TRUE(entered.wait_for_count(i + 1));
  }
  EXPECT_EQ(pool.thread_count(), 4u);
  gate.open();
  ASSERT_TRUE(done.wait_for_count(4));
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
  ASSERT_TRUE(entered.wait_for_count(2));
  std::thread opener([&] { gate.open(); });
  pool.reset();
  EXPECT_EQ(finished.load(), 6);
  opener.join();
}

}  // namespace
}  // namespace shell
