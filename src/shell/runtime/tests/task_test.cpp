/*
 * Checks how a Task lives: it does not start when it is created, runs on a worker once spawned,
 * runs inline when another task awaits it, and passes its value or exception to the awaiting task.
 * EndMark objects passed into a coroutine show when its frame is destroyed. Tasks write to the
 * test's locals by reference, so each test waits on a Tally before it reads them.
 */
#include "shell_runtime/task.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "shell_runtime/runtime.hpp"
#include "test_support.hpp"
#include "thread_name.hpp"

namespace shell {
namespace {

using testing::Gate;
using testing::small_limits;
using testing::Tally;
using testing::this_thread_name;

// Adds to a tally when destroyed: shows when a task's frame goes.
class EndMark {
 public:
  explicit EndMark(Tally& tally) : tally_(&tally) {}
  // Disarms the source, so a mark that is moved into a coroutine's frame counts once, when the
  // frame goes, and not also when the temporary does.
  EndMark(EndMark&& other) noexcept : tally_(std::exchange(other.tally_, nullptr)) {}
  ~EndMark() {
    if (tally_ != nullptr) tally_->add();
  }

 private:
  Tally* tally_;
};

Task<> wait_at_gate(Tally& started, Gate& gate, Tally& done, std::string& thread) {
  thread = this_thread_name();
  started.add();
  gate.wait();
  done.add();
  co_return;
}

TEST(Task, SpawnReturnsBeforeTheTaskRunsAndTheTaskRunsOnAWorker) {
  Runtime runtime(nullptr, small_limits(2, 2, 0));
  Tally started;
  Tally done;
  Gate gate;
  std::string thread;
  runtime.spawn(wait_at_gate(started, gate, done, thread));
  // Had spawn run the body inline, this thread would still be stuck at the closed gate.
  ASSERT_TRUE(started.wait_for_count(1));
  // The task has started but stands at the closed gate, so it cannot have counted itself yet.
  EXPECT_EQ(done.count(), 0u);
  gate.open();
  ASSERT_TRUE(done.wait_for_count(1));
  EXPECT_EQ(thread, kWorkerThreadName);
}

Task<int> add_one(int value, std::thread::id& ran_on) {
  ran_on = std::this_thread::get_id();
  co_return value + 1;
}

Task<> await_child(int& result, bool& same_thread, Tally& done) {
  std::thread::id child_thread;
  // The child writes to child_thread in this frame, which stays alive while this task is suspended
  // on it.
  result = co_await add_one(41, child_thread);
  same_thread = child_thread == std::this_thread::get_id();
  done.add();
}

TEST(Task, AnAwaitedTaskRunsInlineAndGivesItsValue) {
  Runtime runtime(nullptr, small_limits(2, 2, 0));
  int result = 0;
  bool same_thread = false;
  Tally done;
  runtime.spawn(await_child(result, same_thread, done));
  ASSERT_TRUE(done.wait_for_count(1));
  EXPECT_EQ(result, 42);
  EXPECT_TRUE(same_thread);
}

Task<std::string> fail_with(std::string what) {
  throw std::invalid_argument(what);
  // Never reached, but it makes the function a coroutine. Without it the throw would leave the
  // call itself, before there was a Task to await.
  co_return "unreachable";
}

Task<> catch_child(std::string& caught, Tally& done) {
  try {
    (void)co_await fail_with("child failed");
  } catch (const std::invalid_argument& error) {
    caught = error.what();
  }
  done.add();
}

TEST(Task, AnAwaitedTaskRethrowsInTheAwaitingTask) {
  Runtime runtime(nullptr, small_limits(1, 1, 0));
  std::string caught;
  Tally done;
  runtime.spawn(catch_child(caught, done));
  ASSERT_TRUE(done.wait_for_count(1));
  EXPECT_EQ(caught, "child failed");
}

Task<int> doubled_on_blocking(Runtime& runtime, int value) {
  JobResult<int> result = co_await runtime.blocking([value] { return value * 2; });
  co_return result ? result.value() : -1;
}

// Each level suspends on the one below, and a finished job has to wake the whole chain: 5 becomes
// 10 after the first job and 20 after the second.
Task<int> two_levels(Runtime& runtime, int value) {
  int first = co_await doubled_on_blocking(runtime, value);
  int second = co_await doubled_on_blocking(runtime, first);
  co_return second;
}

Task<> three_levels(Runtime& runtime, int& result, Tally& done) {
  result = co_await two_levels(runtime, 5);
  done.add();
}

TEST(Task, NestedTasksResumeThroughBlockingJobs) {
  Runtime runtime(nullptr, small_limits(2, 2, 2));
  int result = 0;
  Tally done;
  runtime.spawn(three_levels(runtime, result, done));
  ASSERT_TRUE(done.wait_for_count(1));
  EXPECT_EQ(result, 20);
}

Task<> throw_detached() {
  throw std::runtime_error("detached failure");
  // Needed only to make this a coroutine, so that the throw happens on a worker and not in the
  // test.
  co_return;
}

Task<> mark_done(Tally& done) {
  done.add();
  co_return;
}

TEST(Task, ADetachedTaskThatThrowsIsReportedAndTheRuntimeGoesOn) {
  Tally done;
  ::testing::internal::CaptureStderr();
  {
    Runtime runtime(nullptr, small_limits(1, 1, 0));
    runtime.spawn(throw_detached());
    // With a single worker, this task can run only if that worker survived the exception before
    // it.
    runtime.spawn(mark_done(done));
    ASSERT_TRUE(done.wait_for_count(1));
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  // The exact match also shows that the exception's own text is left out of the report.
  EXPECT_EQ(log, "[runtime] a detached task ended with an exception\n");
}

// The mark is never used in the body; it is there to be destroyed with the frame.
Task<> hold_mark([[maybe_unused]] EndMark mark, Tally& ran) {
  ran.add();
  co_return;
}

TEST(Task, ADetachedTaskFrameIsDestroyedWhenItEnds) {
  Tally ran;
  Tally frames_gone;
  Runtime runtime(nullptr, small_limits(2, 1, 0));
  for (int i = 0; i < 10; ++i) runtime.spawn(hold_mark(EndMark(frames_gone), ran));
  EXPECT_TRUE(frames_gone.wait_for_count(10));
  EXPECT_EQ(ran.count(), 10u);
}

// Calling the coroutine only builds the frame, with the mark moved into it. Dropping the Task must
// destroy that frame without ever entering the body.
TEST(Task, ATaskThatIsNeverSpawnedIsDestroyedUnrun) {
  Tally ran;
  Tally frames_gone;
  { Task<> unused = hold_mark(EndMark(frames_gone), ran); }
  EXPECT_EQ(frames_gone.count(), 1u);
  EXPECT_EQ(ran.count(), 0u);
}

TEST(Task, AMovedTaskKeepsOneFrame) {
  Tally ran;
  Tally frames_gone;
  {
    Task<> first = hold_mark(EndMark(frames_gone), ran);
    Task<> second = std::move(first);
    Task<> third = hold_mark(EndMark(frames_gone), ran);
    third = std::move(second);  // the frame third held goes now
    EXPECT_EQ(frames_gone.count(), 1u);
  }
  // Two frames were made and two marks counted, so the moved-from first and second released
  // nothing of their own.
  EXPECT_EQ(frames_gone.count(), 2u);
  EXPECT_EQ(ran.count(), 0u);
}

}  // namespace
}  // namespace shell
