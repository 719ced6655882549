/*
 * Runs coroutines on real Runtime objects and checks what a task gets back from blocking() and
 * on_main(), which thread each part runs on, how the thread limits hold, and that destruction lets
 * pending tasks end. The usual path is that a test spawns a task, the task awaits a job, stores
 * what it saw through references to the test's locals, and adds to a Tally as its last step. The
 * test waits on that Tally before it reads the locals, so the order of these steps matters. A
 * closed Gate keeps jobs from ending while a test looks at a known state.
 */
#include "shell_runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "test_support.hpp"
#include "test_support/print_row.hpp"
#include "thread_name.hpp"

namespace shell {
namespace {

using testing::Gate;
using testing::small_limits;
using testing::Tally;
using testing::TestLoop;
using testing::this_thread_name;

// ---- results and errors of blocking jobs

struct JobOutcome {
  // Empty until the task has resumed, so a task that never got that far differs from one that got
  // an error.
  std::optional<JobResult<int>> result;
  std::string job_thread;
  std::string resumed_thread;
};

// The closure is taken by value and lives in the task's frame, while out and done belong to the
// test and must outlive the task. The tally comes last because the test reads out as soon as the
// count is reached.
Task<> await_int_job(Runtime& runtime, std::function<int()> job, JobOutcome& out, Tally& done) {
  JobResult<int> result = co_await runtime.blocking([&out, job] {
    out.job_thread = this_thread_name();
    return job();
  });
  out.result.emplace(std::move(result));
  out.resumed_thread = this_thread_name();
  done.add();
}

// Exactly one of value and error is set in each row, and the test dereferences error whenever
// value is empty.
struct BlockingCase {
  const char* name;
  std::function<int()> job;
  std::optional<int> value;               // expected value, or
  std::optional<JobErrorCode> error;      // expected error
};

// Test listings and failures name the row, not its bytes.
using test_support::PrintTo;

class BlockingResults : public ::testing::TestWithParam<BlockingCase> {};

TEST_P(BlockingResults, ComeBackToTheTaskOnAWorker) {
  const BlockingCase& row = GetParam();
  // No poster is needed, since these tasks never go to the main loop. The limits are workers,
  // blocking threads and waiting jobs, in that order.
  Runtime runtime(nullptr, small_limits(2, 2, 0));
  JobOutcome out;
  Tally done;
  runtime.spawn(await_int_job(runtime, row.job, out, done));
  ASSERT_TRUE(done.wait_for_count(1));
  ASSERT_TRUE(out.result.has_value());
  EXPECT_EQ(out.job_thread, kBlockingThreadName);
  EXPECT_EQ(out.resumed_thread, kWorkerThreadName);
  // This asks whether a value is expected, not whether it is nonzero: the row that expects 0 takes
  // this branch too.
  if (row.value) {
    ASSERT_TRUE(out.result->has_value());
    EXPECT_EQ(out.result->value(), *row.value);
  } else {
    ASSERT_FALSE(out.result->has_value());
    EXPECT_EQ(out.result->error().code, *row.error);
    // What the job was working on never reaches the error text.
    EXPECT_EQ(out.result->error().message.find("token-"), std::string::npos);
  }
}

// The standard exception carries a text with "token-" in it, so copying what() into the error
// message would fail the check above.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockingResults,
    ::testing::Values(
        BlockingCase{"value", [] { return 7; }, 7, std::nullopt},
        BlockingCase{"zero_value", [] { return 0; }, 0, std::nullopt},
        BlockingCase{"standard_exception", []() -> int { throw std::runtime_error("token-abc"); }, std::nullopt,
                     JobErrorCode::kThrew},
        BlockingCase{"non_standard_exception", []() -> int { throw 5; }, std::nullopt, JobErrorCode::kThrew}),
    [](const ::testing::TestParamInfo<BlockingCase>& info) { return std::string(info.param.name); });

Task<> await_void_and_move_only(Runtime& runtime, bool& void_ok, int& moved, Tally& done) {
  // A job that returns nothing still needs a success value to tell it from an error, and JobDone
  // fills that place.
  JobResult<JobDone> nothing = co_await runtime.blocking([] {});
  void_ok = nothing.has_value();
  JobResult<std::unique_ptr<int>> owned = co_await runtime.blocking([] { return std::make_unique<int>(99); });
  // An error gives -1 and a task that never got here leaves the test's initial 0, so 99 can only
  // have come from the job.
  moved = owned ? *owned.value() : -1;
  done.add();
}

TEST(Runtime, BlockingJobsWithoutValueOrWithMoveOnlyValue) {
  Runtime runtime(nullptr, small_limits(1, 1, 0));
  bool void_ok = false;
  int moved = 0;
  Tally done;
  runtime.spawn(await_void_and_move_only(runtime, void_ok, moved, done));
  ASSERT_TRUE(done.wait_for_count(1));
  EXPECT_TRUE(void_ok);
  EXPECT_EQ(moved, 99);
}

Task<> check_capture_released(Runtime& runtime, bool& released_before_resume, Tally& done) {
  auto token = std::make_shared<std::string>("token-held-by-the-job");
  std::weak_ptr<std::string> watch = token;
  // Once this closure has been moved into blocking(), that copy holds the only owner of the
  // string. So watch expires exactly when the runtime destroys the closure.
  auto job = [held = std::move(token)] { return held->size(); };
  (void)co_await runtime.blocking(std::move(job));
  released_before_resume = watch.expired();
  done.add();
}

TEST(Runtime, AJobsCapturesAreReleasedBeforeTheTaskResumes) {
  Runtime runtime(nullptr, small_limits(1, 1, 0));
  bool released = false;
  Tally done;
  runtime.spawn(check_capture_released(runtime, released, done));
  ASSERT_TRUE(done.wait_for_count(1));
  EXPECT_TRUE(released);
}

// ---- workers stay free while tasks wait

Task<> await_gated_job(Runtime& runtime, Tally& entered, Gate& gate, Tally& done) {
  // Capturing by reference works because the task stays suspended, with its frame alive, until the
  // job has ended.
  JobResult<bool> opened = co_await runtime.blocking([&] {
    entered.add();
    return gate.wait();
  });
  // A refused job fails here as well, so callers must set limits with room for every job they
  // start.
  EXPECT_TRUE(opened && opened.value());
  done.add();
}

// Awaits nothing, so a free worker is all it needs to be counted.
Task<> mark(Tally& tally) {
  tally.add();
  co_return;
}

TEST(Runtime, TasksAwaitingBlockingJobsDoNotHoldTheirWorkers) {
  constexpr std::size_t kWorkers = 2;
  constexpr std::size_t kWaiting = 3 * kWorkers;
  // Six blocking threads for six jobs and no queue: each job gets a thread of its own, and only
  // the two workers could run short.
  Runtime runtime(nullptr, small_limits(kWorkers, kWaiting, 0));
  Tally entered;
  Tally done;
  Gate gate;
  for (std::size_t i = 0; i < kWaiting; ++i) runtime.spawn(await_gated_job(runtime, entered, gate, done));
  // Three times as many tasks as workers are suspended at once, each in a job that cannot end yet.
  ASSERT_TRUE(entered.wait_for_count(kWaiting));
  Tally extra;
  // The gate is still closed, so this task can run only if the six suspended ones have given their
  // workers back.
  runtime.spawn(mark(extra));
  EXPECT_TRUE(extra.wait_for_count(1));
  gate.open();
  EXPECT_TRUE(done.wait_for_count(kWaiting));
}

// ---- the bounds of the blocking pool

Task<> await_gated_job_or_refusal(Runtime& runtime, Gate& gate, Tally& entered, std::optional<JobErrorCode>& refusal,
                                  Tally& done) {
  JobResult<bool> result = co_await runtime.blocking([&] {
    entered.add();
    return gate.wait();
  });
  // Written only on an error, so an accepted job leaves its slot empty.
  if (!result) refusal = result.error().code;
  done.add();
}

TEST(Runtime, ASaturatedBlockingPoolRefusesAtOnce) {
  // Two blocking threads and one waiting place hold three jobs, so the fourth has to be refused.
  // The single worker takes tasks in the order they were spawned, which settles which one is
  // fourth.
  Runtime runtime(nullptr, small_limits(1, 2, 1));
  Gate gate;
  Tally entered;
  Tally done;
  std::vector<std::optional<JobErrorCode>> refusals(4);
  runtime.spawn(await_gated_job_or_refusal(runtime, gate, entered, refusals[0], done));
  runtime.spawn(await_gated_job_or_refusal(runtime, gate, entered, refusals[1], done));
  // Both blocking threads must be busy before the next two tasks are spawned, or the third job
  // might not have to wait.
  ASSERT_TRUE(entered.wait_for_count(2));
  runtime.spawn(await_gated_job_or_refusal(runtime, gate, entered, refusals[2], done));  // waits in the queue
  runtime.spawn(await_gated_job_or_refusal(runtime, gate, entered, refusals[3], done));  // no room left
  // The refused task ends while the gate is still closed: it was not made to wait.
  ASSERT_TRUE(done.wait_for_count(1));
  EXPECT_EQ(refusals[3], JobErrorCode::kSaturated);
  gate.open();
  ASSERT_TRUE(done.wait_for_count(4));
  EXPECT_EQ(refusals[0], std::nullopt);
  EXPECT_EQ(refusals[1], std::nullopt);
  EXPECT_EQ(refusals[2], std::nullopt);
  // Three and not four: the refused job's body never ran.
  EXPECT_EQ(entered.count(), 3u);
}

TEST(Runtime, ThreadCountsStayWithinTheirBounds) {
  // Counted first because the process may still hold threads of the same names from earlier tests.
  const std::size_t workers_before = testing::count_threads_named(kWorkerThreadName);
  const std::size_t blocking_before = testing::count_threads_named(kBlockingThreadName);
  constexpr std::size_t kTasks = 200;
  // The queue has room for all 200 jobs, so none is refused: 4 can run at once and the rest wait
  // behind the gate.
  Runtime runtime(nullptr, small_limits(3, 4, kTasks));
  Gate gate;
  Tally entered;
  Tally done;
  for (std::size_t i = 0; i < kTasks; ++i) runtime.spawn(await_gated_job(runtime, entered, gate, done));
  ASSERT_TRUE(entered.wait_for_count(4));
  EXPECT_EQ(runtime.thread_counts_for_testing().workers, 3u);
  EXPECT_EQ(runtime.thread_counts_for_testing().blocking, 4u);
  // Threads of earlier runtimes may still be on their way out: they can only lower the count.
  EXPECT_LE(testing::count_threads_named(kWorkerThreadName), workers_before + 3);
  EXPECT_LE(testing::count_threads_named(kBlockingThreadName), blocking_before + 4);
  gate.open();
  ASSERT_TRUE(done.wait_for_count(kTasks));
  EXPECT_EQ(entered.count(), kTasks);
  // Read after all 200 jobs have ended, so it shows that the pool never went past four, even while
  // it worked through the queue.
  EXPECT_EQ(runtime.blocking_peak_for_testing(), 4u);
}

TEST(Runtime, IdleBlockingThreadsEnd) {
  RuntimeLimits limits = small_limits(2, 4, 10);
  // Short enough that the threads end soon after their last job, well within the wait below.
  limits.blocking_idle = std::chrono::milliseconds(1);
  Runtime runtime(nullptr, limits);
  Gate gate;
  Tally entered;
  Tally done;
  for (int i = 0; i < 4; ++i) runtime.spawn(await_gated_job(runtime, entered, gate, done));
  ASSERT_TRUE(entered.wait_for_count(4));
  gate.open();
  ASSERT_TRUE(done.wait_for_count(4));
  EXPECT_TRUE(runtime.wait_blocking_threads_for_testing(0, testing::kHangGuard));
  // The gate stays open, so this job passes straight through and raises done from 4 to 5. It needs
  // a new blocking thread, as none was left.
  runtime.spawn(await_gated_job(runtime, entered, gate, done));
  EXPECT_TRUE(done.wait_for_count(5));
}

// ---- the main loop

enum class LoopKind { kRunning, kDropping, kNone, kThrowingPoster };

struct MainCase {
  const char* name;
  LoopKind loop;
  bool closure_throws;
  std::optional<JobErrorCode> error;  // none: the closure ran on the loop's thread
};

// Test listings and failures name the row, not its bytes.

Task<> await_on_main(Runtime& runtime, bool closure_throws, std::optional<JobResult<std::thread::id>>& out,
                     std::string& resumed_thread, Tally& done) {
  // The closure returns the id of the thread it ran on, which the test compares with the loop's
  // own. The flag is copied in, so the closure depends on nothing in the task's frame.
  JobResult<std::thread::id> result = co_await runtime.on_main([closure_throws] {
    if (closure_throws) throw std::runtime_error("token-on-main");
    return std::this_thread::get_id();
  });
  out.emplace(std::move(result));
  resumed_thread = this_thread_name();
  done.add();
}

class OnMain : public ::testing::TestWithParam<MainCase> {};

TEST_P(OnMain, RunsTheClosureOnTheLoopOrSaysWhyNot) {
  const MainCase& row = GetParam();
  // Filled only for the kinds that have a loop. It is declared outside the runtime's block so that
  // it outlives the runtime that posts to it.
  std::optional<TestLoop> loop;
  Poster poster;
  switch (row.loop) {
    case LoopKind::kRunning:
      poster = loop.emplace(TestLoop::Mode::kRun).poster();
      break;
    case LoopKind::kDropping:
      poster = loop.emplace(TestLoop::Mode::kDrop).poster();
      break;
    case LoopKind::kNone:
      // The poster stays empty, which stands for a runtime without a main loop.
      break;
    case LoopKind::kThrowingPoster:
      poster = [](std::function<void()>) { throw std::runtime_error("loop closed"); };
      break;
  }
  std::optional<JobResult<std::thread::id>> out;
  std::string resumed_thread;
  Tally done;
  {
    Runtime runtime(poster, small_limits(1, 1, 0));
    runtime.spawn(await_on_main(runtime, row.closure_throws, out, resumed_thread, done));
    ASSERT_TRUE(done.wait_for_count(1));
  }
  ASSERT_TRUE(out.has_value());
  // Holds for every row: after success, a throw or a closure that never ran, the task goes on on a
  // worker and not on the loop's thread.
  EXPECT_EQ(resumed_thread, kWorkerThreadName);
  if (!row.error) {
    ASSERT_TRUE(out->has_value());
    // The only row without an error is a running loop, so loop is filled here.
    EXPECT_EQ(out->value(), loop->thread_id());
  } else {
    ASSERT_FALSE(out->has_value());
    EXPECT_EQ(out->error().code, *row.error);
    EXPECT_EQ(out->error().message.find("token-"), std::string::npos);
  }
}

// kThrew means that the closure did run and failed. kNotRun covers the three ways in which it
// never starts: the loop drops it, there is no poster, or the poster itself throws.
INSTANTIATE_TEST_SUITE_P(
    Cases, OnMain,
    ::testing::Values(MainCase{"runs_on_the_loop_thread", LoopKind::kRunning, false, std::nullopt},
                      MainCase{"closure_throws_on_the_loop", LoopKind::kRunning, true, JobErrorCode::kThrew},
                      MainCase{"loop_drops_the_closure", LoopKind::kDropping, false, JobErrorCode::kNotRun},
                      MainCase{"no_poster", LoopKind::kNone, false, JobErrorCode::kNotRun},
                      MainCase{"poster_throws", LoopKind::kThrowingPoster, false, JobErrorCode::kNotRun}),
    [](const ::testing::TestParamInfo<MainCase>& info) { return std::string(info.param.name); });

TEST(Runtime, PostReportsWhetherThePosterTookTheClosure) {
  TestLoop loop;
  Tally ran;
  Runtime with_loop(loop.poster(), small_limits(1, 1, 0));
  EXPECT_TRUE(with_loop.post([&] { ran.add(); }));
  EXPECT_TRUE(ran.wait_for_count(1));
  Runtime without(nullptr, small_limits(1, 1, 0));
  EXPECT_FALSE(without.post([&] { ran.add(); }));
  Runtime throwing([](std::function<void()>) { throw std::runtime_error("closed"); }, small_limits(1, 1, 0));
  EXPECT_FALSE(throwing.post([&] { ran.add(); }));
  // Only the first closure ran: a false from post() also means that the closure was not called.
  EXPECT_EQ(ran.count(), 1u);
}

// ---- answers, many at once

struct Answers {
  // Both vectors get their full size at once, so an answer can write to its index without moving
  // the others.
  explicit Answers(std::size_t n) : values(n), times_answered(n) {}
  std::vector<long> values;               // written on the loop's thread only
  std::vector<int> times_answered;        // likewise
  std::atomic<std::size_t> off_loop{0};   // answers that ran elsewhere
  Tally answered;
};

Task<> answer_after_jobs(Runtime& runtime, std::thread::id loop_thread, std::size_t index, Answers& answers) {
  JobResult<long> doubled = co_await runtime.blocking([index] { return static_cast<long>(index) * 2; });
  JobResult<bool> on_loop = co_await runtime.on_main([loop_thread] { return std::this_thread::get_id() == loop_thread; });
  // For index 7 this is 14 when both steps worked and the hop ran on the loop, and -1 otherwise.
  // Since no index doubles to -1, any failure shows in the final check.
  const long value = doubled && on_loop && on_loop.value() ? doubled.value() : -1;
  // The task does not wait for this closure and its frame may be gone when it runs, so index and
  // value are copied. Only answers is held by reference, and it must outlive the post.
  runtime.post([&answers, index, value, loop_thread] {
    if (std::this_thread::get_id() != loop_thread) answers.off_loop.fetch_add(1);
    answers.values[index] = value;
    ++answers.times_answered[index];
    answers.answered.add();
  });
}

TEST(Runtime, ThousandsOfTasksEachAnswerExactlyOnceOnTheLoop) {
  constexpr std::size_t kTasks = 5000;
  TestLoop loop;
  Answers answers(kTasks);
  {
    // Each task has at most one blocking job at a time, so a queue of kTasks places can never
    // overflow and no job is refused.
    Runtime runtime(loop.poster(), small_limits(4, 16, kTasks));
    for (std::size_t i = 0; i < kTasks; ++i) runtime.spawn(answer_after_jobs(runtime, loop.thread_id(), i, answers));
    ASSERT_TRUE(answers.answered.wait_for_count(kTasks));
  }
  // Every post came from a worker: the on_main hop and the answer, once each per task.
  EXPECT_EQ(loop.posts(), 2 * kTasks);
  EXPECT_EQ(loop.poster_threads(), std::set<std::string>{kWorkerThreadName});
  EXPECT_EQ(answers.off_loop.load(), 0u);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < kTasks; ++i) {
    // Index 3 must hold 6 and be answered once. Index 0 expects 0, which is also the initial
    // value, so there only times_answered reveals a lost answer.
    if (answers.values[i] != static_cast<long>(i) * 2 || answers.times_answered[i] != 1) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
}

// ---- destruction

Task<> gated_then_check(Runtime& runtime, Gate& gate, Tally& entered, std::atomic<bool>& destroyed,
                        std::atomic<int>& ended_after_destruction, Tally& done) {
  (void)co_await runtime.blocking([&] {
    entered.add();
    return gate.wait();
  });
  // The flag is set only after the runtime's destructor has returned, so a task that sees it has
  // outlived its runtime.
  if (destroyed.load()) ended_after_destruction.fetch_add(1);
  done.add();
}

TEST(Runtime, DestructionLetsEveryPendingTaskEndFirst) {
  constexpr int kTasks = 20;
  // Two threads and 20 waiting places are more than the 20 jobs need, so every task really is
  // pending on a job and none ends early with a refusal.
  auto runtime = std::make_unique<Runtime>(nullptr, small_limits(1, 2, kTasks));
  Gate gate;
  Tally entered;
  Tally done;
  std::atomic<bool> destroyed{false};
  std::atomic<int> ended_after{0};
  for (int i = 0; i < kTasks; ++i) runtime->spawn(gated_then_check(*runtime, gate, entered, destroyed, ended_after, done));
  ASSERT_TRUE(entered.wait_for_count(2));
  // The destructor blocks until the tasks have ended, and they cannot end before this thread opens
  // the gate. So it runs on a thread of its own.
  std::thread destroyer([&] {
    runtime.reset();
    destroyed.store(true);
  });
  gate.open();
  destroyer.join();
  // No wait is needed: the destructor has returned, and by then all 20 tasks must have counted
  // themselves.
  EXPECT_EQ(done.count(), static_cast<std::size_t>(kTasks));
  EXPECT_EQ(ended_after.load(), 0);
}

}  // namespace
}  // namespace shell
