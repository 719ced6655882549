/*
 * Checks that a worker pool resumes the coroutine handles it is given: in queue order with one
 * worker, on its own named threads, and down to the last one before its destructor returns. The
 * tests build suspended probes, schedule their handles, and read what the bodies left in a Record
 * or a Tally. A probe owns its coroutine frame while the pool gets a bare handle, so the probes
 * are declared before the pool and outlive it.
 */
#include "worker_pool.hpp"

#include <gtest/gtest.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_support.hpp"
#include "thread_name.hpp"

namespace shell {
namespace {

using testing::Gate;
using testing::Tally;
using testing::this_thread_name;

// A bare coroutine that records when it is resumed, then stays suspended at its end.
struct Probe {
  struct promise_type {
    Probe get_return_object() { return Probe{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    // Creating a probe runs none of its body, so whatever a test finds recorded came from a
    // resume.
    std::suspend_always initial_suspend() noexcept { return {}; }
    // Stopping here keeps the frame alive after the body ends, so done() can still be asked and
    // the destructor's destroy() is valid. A frame that ran past this point would free itself and
    // then be destroyed again.
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  explicit Probe(std::coroutine_handle<promise_type> h) : handle(h) {}
  Probe(Probe&& other) noexcept : handle(std::exchange(other.handle, {})) {}
  ~Probe() {
    if (handle) handle.destroy();
  }
  std::coroutine_handle<promise_type> handle;
};

struct Record {
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::string> threads;
  Tally resumed;
};

Probe record_resume(Record& record, int index) {
  {
    std::lock_guard lock(record.mutex);
    record.order.push_back(index);
    record.threads.push_back(this_thread_name());
  }
  // Signalled after the entry is stored, so a waiter that has seen 100 arrivals also finds 100
  // entries.
  record.resumed.add();
  co_return;
}

TEST(WorkerPool, OneWorkerResumesTasksInTheOrderTheyWereQueued) {
  Record record;
  std::vector<Probe> probes;
  for (int i = 0; i < 100; ++i) probes.push_back(record_resume(record, i));
  {
    WorkerPool pool(1);
    for (Probe& probe : probes) pool.schedule(probe.handle);
    ASSERT_TRUE(record.resumed.wait_for_count(probes.size()));
  }
  std::vector<int> expected;
  for (int i = 0; i < 100; ++i) expected.push_back(i);
  EXPECT_EQ(record.order, expected);
}

Probe hold_worker(Tally& entered, Gate& gate) {
  entered.add();
  gate.wait();
  co_return;
}

TEST(WorkerPool, StartsTheGivenNumberOfNamedWorkers) {
  const std::size_t before = testing::count_threads_named(kWorkerThreadName);
  Tally entered;
  Gate gate;
  std::vector<Probe> probes;
  for (int i = 0; i < 3; ++i) probes.push_back(hold_worker(entered, gate));
  WorkerPool pool(3);
  EXPECT_EQ(pool.thread_count(), 3u);
  for (Probe& probe : probes) pool.schedule(probe.handle);
  // Three probes held at once need three workers, each named before it took work.
  ASSERT_TRUE(entered.wait_for_count(3));
  // Counted while the gate still holds all three workers. If 2 older threads were there at the
  // start, 3 to 5 passes.
  const std::size_t now = testing::count_threads_named(kWorkerThreadName);
  gate.open();
  EXPECT_GE(now, 3u);
  // Threads of earlier pools may still be on their way out, so only the bound is exact.
  EXPECT_LE(now, before + 3);
}

TEST(WorkerPool, TasksRunOnWorkersNotOnTheSchedulingThread) {
  Record record;
  std::vector<Probe> probes;
  for (int i = 0; i < 8; ++i) probes.push_back(record_resume(record, i));
  WorkerPool pool(2);
  for (Probe& probe : probes) pool.schedule(probe.handle);
  ASSERT_TRUE(record.resumed.wait_for_count(probes.size()));
  std::lock_guard lock(record.mutex);
  for (const std::string& name : record.threads) EXPECT_EQ(name, kWorkerThreadName);
}

TEST(WorkerPool, DestructionFirstRunsWhatIsStillQueued) {
  Record record;
  std::vector<Probe> probes;
  for (int i = 0; i < 500; ++i) probes.push_back(record_resume(record, i));
  {
    WorkerPool pool(2);
    for (Probe& probe : probes) pool.schedule(probe.handle);
  }
  // Nothing waits for the probes here, so the count is full only if the destructor drained the
  // queue. done() further requires that the bodies reached their final suspension.
  EXPECT_EQ(record.resumed.count(), probes.size());
  for (Probe& probe : probes) EXPECT_TRUE(probe.handle.done());
}

}  // namespace
}  // namespace shell
