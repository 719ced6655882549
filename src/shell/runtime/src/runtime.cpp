#include "shell_runtime/runtime.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "blocking_pool.hpp"
#include "worker_pool.hpp"

namespace shell {

namespace {

std::atomic<std::size_t> runtimes_built{0};

}  // namespace

RuntimeLimits RuntimeLimits::standard() {
  const unsigned cores = std::thread::hardware_concurrency();
  RuntimeLimits limits;
  limits.workers = std::clamp<std::size_t>(cores, 1, 4);
  limits.blocking_threads = 16;
  limits.blocking_waiting = 64;
  limits.blocking_idle = std::chrono::seconds(10);
  return limits;
}

class Runtime::Core final : public detail::TaskOwner {
 public:
  Core(Poster poster, const RuntimeLimits& limits)
      : poster_(std::move(poster)),
        blocking_(std::max<std::size_t>(limits.blocking_threads, 1), limits.blocking_waiting, limits.blocking_idle),
        workers_(std::max<std::size_t>(limits.workers, 1)) {}

  // Drains: every task that was spawned runs to its end before the threads go. No job is left
  // then (each belongs to a task), but a blocking thread may still be returning from the job
  // that resumed the last task: the blocking pool is declared first, so it goes last and waits.
  ~Core() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    all_ended_.wait(lock, [this] { return live_tasks_ == 0; });
  }

  bool admit() {
    std::lock_guard lock(mutex_);
    if (stopping_ || workers_.thread_count() == 0) return false;
    ++live_tasks_;
    return true;
  }

  void task_ended(bool threw) noexcept override {
    if (threw) std::fputs("[runtime] a detached task ended with an exception\n", stderr);
    std::lock_guard lock(mutex_);
    --live_tasks_;
    if (live_tasks_ == 0) all_ended_.notify_all();
  }

  const Poster poster_;
  BlockingPool blocking_;
  WorkerPool workers_;

 private:
  std::mutex mutex_;
  std::condition_variable all_ended_;
  std::size_t live_tasks_ = 0;
  bool stopping_ = false;
};

Runtime::Runtime(Poster poster, RuntimeLimits limits) : core_(std::make_unique<Core>(std::move(poster), limits)) {
  runtimes_built.fetch_add(1, std::memory_order_relaxed);
  if (core_->workers_.thread_count() == 0) {
    std::fputs("[runtime] no worker thread could be started\n", stderr);
  }
}

Runtime::~Runtime() = default;

Runtime& Runtime::shared(Poster poster) {
  // Built on first use, never destroyed: see the header.
  static Runtime* const instance = new Runtime(std::move(poster), RuntimeLimits::standard());
  return *instance;
}

void Runtime::spawn(Task<> task) {
  std::coroutine_handle<Task<>::promise_type> handle = task.release();
  if (!handle) return;
  if (!core_->admit()) {
    handle.destroy();
    return;
  }
  handle.promise().owner_ = core_.get();
  core_->workers_.schedule(handle);
}

bool Runtime::post(std::function<void()> closure) const {
  if (!core_->poster_) return false;
  try {
    core_->poster_(std::move(closure));
    return true;
  } catch (...) {
    return false;
  }
}

void Runtime::resume_on_worker(std::coroutine_handle<> task) noexcept { core_->workers_.schedule(task); }

std::optional<JobError> Runtime::submit_blocking(std::unique_ptr<detail::BlockingJob> job) noexcept {
  return core_->blocking_.submit(std::move(job));
}

const Poster& Runtime::poster() const noexcept { return core_->poster_; }

Runtime::ThreadCounts Runtime::thread_counts_for_testing() const {
  return ThreadCounts{core_->workers_.thread_count(), core_->blocking_.thread_count()};
}

std::size_t Runtime::blocking_peak_for_testing() const { return core_->blocking_.peak(); }

bool Runtime::wait_blocking_threads_for_testing(std::size_t count, std::chrono::seconds hang_guard) const {
  return core_->blocking_.wait_until_at_most(count, hang_guard);
}

std::size_t Runtime::built_for_testing() { return runtimes_built.load(std::memory_order_relaxed); }

}  // namespace shell
