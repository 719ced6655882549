// Prints: a plain two-thread round trip as the floor, detached tasks per second, the median round trip of one task through a blocking job
// and through a main-loop hop, and the throughput of many tasks awaiting blocking jobs at once.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "shell_runtime/runtime.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using shell::JobResult;
using shell::Runtime;
using shell::Task;

// A one-shot latch between main and the tasks it spawns. The count must equal the number of arrive
// calls, because left_ is unsigned and one call too many would wrap it from 0 to a huge value.
// Tasks hold it by reference, so its owner has to stay in wait until the last of them has arrived.
class Countdown {
 public:
  explicit Countdown(std::size_t n) : left_(n) {}
  void arrive() {
    std::lock_guard lock(mutex_);
    // Notifying with the mutex held keeps the waiter from returning, and its owner from destroying
    // the condition variable, while notify_all is still running.
    if (--left_ == 0) done_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    // The predicate also covers the case where every task arrived before wait was called; it then
    // returns without sleeping.
    done_.wait(lock, [this] { return left_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::size_t left_;
};

// A main loop on its own thread, as the window layer's would be.
class Loop {
 public:
  Loop() : thread_([this] { run(); }) {}
  ~Loop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      ready_.notify_all();
    }
    thread_.join();
  }
  shell::Poster poster() {
    // The closure keeps a bare pointer to this Loop, so whatever holds the poster must be gone
    // before the Loop is destroyed.
    return [this](std::function<void()> closure) {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(closure));
      ready_.notify_one();
    };
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // The wait ends on a stop or on work, so an empty queue here means a stop. Closures still
      // queued at that moment are run first, and the destructor's join waits for them.
      if (queue_.empty()) return;
      auto closure = std::move(queue_.front());
      queue_.pop_front();
      // The closure runs without the lock, so it may post more work to this loop without
      // deadlocking, and other threads can go on posting meanwhile.
      lock.unlock();
      closure();
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  // Declared last, so that the mutex, the queue and the flag are built before the constructor
  // starts the thread that uses them.
  std::thread thread_;
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // With an even count this is the upper of the two middle values: 20000 samples give index 10000.
  // The list must not be empty.
  return values[values.size() / 2];
}

Task<> arrive(Countdown& done) {
  done.arrive();
  co_return;
}

Task<> blocking_hops(Runtime& runtime, std::size_t hops, std::vector<double>& micros, Countdown& done) {
  for (std::size_t i = 0; i < hops; ++i) {
    const Clock::time_point start = Clock::now();
    JobResult<std::size_t> value = co_await runtime.blocking([i] { return i; });
    // Taken once the task is running again, so a sample covers the way out, the job and the way
    // back.
    micros.push_back(seconds_since(start) * 1e6);
    // A job without a value ends the loop early, yet arrive below is still reached, so main does
    // not wait forever.
    if (!value) break;
  }
  done.arrive();
}

Task<> main_hops(Runtime& runtime, std::size_t hops, std::vector<double>& micros, Countdown& done) {
  for (std::size_t i = 0; i < hops; ++i) {
    const Clock::time_point start = Clock::now();
    // The same measurement as in blocking_hops, but the closure goes through the poster and runs
    // on the Loop thread.
    JobResult<std::size_t> value = co_await runtime.on_main([i] { return i; });
    micros.push_back(seconds_since(start) * 1e6);
    if (!value) break;
  }
  done.arrive();
}

Task<> one_blocking_job(Runtime& runtime, Countdown& done) {
  (void)co_await runtime.blocking([] { return 1; });
  done.arrive();
}

// The floor of any hop to another thread and back: two plain threads handing a turn to and fro
// through one mutex and condition variable, as the pools do.
double ping_pong_median_micros(std::size_t rounds) {
  std::mutex mutex;
  std::condition_variable turn;
  bool ball_out = false;
  bool stop = false;
  std::thread partner([&] {
    std::unique_lock lock(mutex);
    for (;;) {
      // ball_out is the turn: the main side sets it, the partner clears it. Testing it under the
      // mutex means that a notification sent before the partner sleeps is not lost.
      turn.wait(lock, [&] { return ball_out || stop; });
      if (stop) return;
      ball_out = false;
      turn.notify_all();
    }
  });
  std::vector<double> micros;
  micros.reserve(rounds);
  for (std::size_t i = 0; i < rounds; ++i) {
    const Clock::time_point start = Clock::now();
    std::unique_lock lock(mutex);
    ball_out = true;
    turn.notify_all();
    // Waiting releases the mutex, which is what lets the partner in to hand the ball back.
    turn.wait(lock, [&] { return !ball_out; });
    micros.push_back(seconds_since(start) * 1e6);
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
    turn.notify_all();
  }
  partner.join();
  return median(micros);
}

}  // namespace

int main() {
  std::printf("baseline, condition-variable ping-pong between two threads: median %.1f us\n",
              ping_pong_median_micros(20000));

  // Declared before the runtime and so destroyed after it, which keeps the loop alive for as long
  // as the runtime can post to it.
  Loop loop;
  shell::RuntimeLimits limits = shell::RuntimeLimits::standard();
  constexpr std::size_t kConcurrent = 20000;
  limits.blocking_waiting = kConcurrent;  // this run measures throughput, not refusals
  Runtime runtime(loop.poster(), limits);
  std::printf("workers %zu, blocking threads up to %zu\n", limits.workers, limits.blocking_threads);

  {
    constexpr std::size_t kTasks = 200000;
    Countdown done(kTasks);
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < kTasks; ++i) runtime.spawn(arrive(done));
    done.wait();
    std::printf("spawn to end, detached tasks: %.0f tasks/s\n", kTasks / seconds_since(start));
  }
  {
    constexpr std::size_t kHops = 20000;
    std::vector<double> micros;
    micros.reserve(kHops);
    Countdown done(1);
    // One task makes all the hops in turn, so a single arrival is enough. Main reads micros only
    // after wait, when the task has written its last sample.
    runtime.spawn(blocking_hops(runtime, kHops, micros, done));
    done.wait();
    std::printf("task -> blocking job -> task, one at a time: median %.1f us\n", median(micros));
  }
  {
    constexpr std::size_t kHops = 20000;
    std::vector<double> micros;
    micros.reserve(kHops);
    Countdown done(1);
    runtime.spawn(main_hops(runtime, kHops, micros, done));
    done.wait();
    std::printf("task -> main loop -> task, one at a time: median %.1f us\n", median(micros));
  }
  {
    Countdown done(kConcurrent);
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < kConcurrent; ++i) runtime.spawn(one_blocking_job(runtime, done));
    done.wait();
    std::printf("%zu tasks awaiting a blocking job at once: %.0f tasks/s, peak blocking threads %zu\n", kConcurrent,
                kConcurrent / seconds_since(start), runtime.blocking_peak_for_testing());
  }
  return 0;
}
