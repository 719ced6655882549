#pragma once
// The asynchronous runtime of the window layer: a fixed pool of worker threads that run detached
// tasks, and a bounded, growing pool of blocking threads for the keyring, file and network work
// that those tasks await without holding a worker. It knows no toolkit: the window layer injects
// a poster that hands closures to its main loop.

#include <atomic>
#include <cassert>
#include <chrono>
#include <coroutine>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "shell_runtime/job_result.hpp"
#include "shell_runtime/task.hpp"

namespace shell {

// Hands a closure to the main loop, to run there later. It may be called from any runtime thread,
// at the same time; a closure it cannot deliver it destroys unrun.
using Poster = std::function<void(std::function<void()>)>;

struct RuntimeLimits {
  std::size_t workers = 1;            // worker threads, all started with the runtime
  std::size_t blocking_threads = 1;   // the most blocking threads at once, started on demand
  std::size_t blocking_waiting = 0;   // jobs that may wait while every blocking thread is busy
  std::chrono::milliseconds blocking_idle{10000};  // a blocking thread with no job this long ends

  // min(4, cores) workers; 16 blocking threads, 64 waiting jobs, 10 s idle.
  static RuntimeLimits standard();
};

namespace detail {

// A job on the blocking pool, called once each, in order, on one blocking thread: run() does the
// work; finish() hands the result on, once the thread already counts as free again (so a task
// that goes straight on to its next job finds a thread for it).
class BlockingJob {
 public:
  virtual ~BlockingJob() = default;
  virtual void run() noexcept = 0;
  virtual void finish() noexcept = 0;
};

template <class F>
using JobValue = std::conditional_t<std::is_void_v<std::invoke_result_t<F&>>, JobDone,
                                    std::decay_t<std::invoke_result_t<F&>>>;

// Runs fn; what it throws becomes kThrew. The exception's own text is not kept: it may quote
// the data the job was working on.
template <class F>
JobResult<JobValue<F>> run_catching(F& fn, const char* threw_message) noexcept {
  using Value = JobValue<F>;
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
      fn();
      return JobResult<Value>::ok(JobDone{});
    } else {
      return JobResult<Value>::ok(fn());
    }
  } catch (...) {
    return JobResult<Value>::fail(JobError{JobErrorCode::kThrew, threw_message});
  }
}

template <class F>
class BlockingAwaiter;
template <class F>
class MainAwaiter;

}  // namespace detail

class Runtime {
 public:
  struct ThreadCounts {
    std::size_t workers;
    std::size_t blocking;
  };

  // Starts the worker threads. `poster` may be empty (then on_main() gives kNotRun). Any thread.
  Runtime(Poster poster, RuntimeLimits limits);
  // Waits until every spawned task has ended (tasks are never cut short), then ends all threads.
  // Not from a runtime thread, nor from the main loop's thread while a task awaits on_main().
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The process-wide runtime, the one allowed accessor of a shared service: built with `poster`
  // and the standard limits on the first call (once, also under concurrent first calls); later
  // calls give the same runtime and do not use their poster. It is never destroyed, so exit()
  // neither waits for pending tasks nor tears threads down under a running one. Any thread.
  static Runtime& shared(Poster poster);

  // Queues `task` to run on a worker, detached; never runs it inline, never blocks. The task's
  // frame is destroyed when it ends. Once destruction has begun, the task is destroyed unrun.
  // Any thread.
  void spawn(Task<> task);

  // co_await blocking(fn) in a task: suspends the task, runs fn on the blocking pool, resumes the
  // task on a worker with fn's value (JobResult). fn and what it captures are destroyed on the
  // blocking thread before the task resumes. When the pool refuses (kSaturated, kNoThread,
  // kStopped) the task goes on at once with that error. Only from inside a task of this runtime.
  template <class F>
  detail::BlockingAwaiter<std::decay_t<F>> blocking(F&& fn);

  // co_await on_main(fn) in a task: suspends the task, runs fn on the main loop through the
  // poster, resumes the task on a worker with fn's value; kNotRun when the loop drops it. The
  // worker is free meanwhile. Only from inside a task of this runtime.
  template <class F>
  detail::MainAwaiter<std::decay_t<F>> on_main(F&& fn);

  // Hands `closure` (an answer, say) to the poster, to run on the main loop. False when there is
  // no poster or it threw; the closure is then destroyed unrun. Any thread; never blocks.
  bool post(std::function<void()> closure) const;

  // Live threads of each pool. Any thread.
  ThreadCounts thread_counts_for_testing() const;
  // The most blocking threads that were alive at once. Any thread.
  std::size_t blocking_peak_for_testing() const;
  // Blocks until at most `count` blocking threads are alive (they end when idle); false if
  // `hang_guard` passed first. Any thread but a blocking one.
  bool wait_blocking_threads_for_testing(std::size_t count, std::chrono::seconds hang_guard) const;
  // How many Runtime objects this process has built. Any thread.
  static std::size_t built_for_testing();

 private:
  class Core;

  template <class F>
  friend class detail::BlockingAwaiter;
  template <class F>
  friend class detail::MainAwaiter;

  // Queues a suspended task to resume on a worker. Any thread; never blocks, never fails.
  void resume_on_worker(std::coroutine_handle<> task) noexcept;
  // Hands `job` to the blocking pool; its refusal when the job cannot run.
  std::optional<JobError> submit_blocking(std::unique_ptr<detail::BlockingJob> job) noexcept;
  const Poster& poster() const noexcept;

  std::unique_ptr<Core> core_;
};

namespace detail {

template <class F>
class BlockingAwaiter {
 public:
  using Value = JobValue<F>;

  BlockingAwaiter(Runtime& runtime, F fn) : runtime_(runtime), fn_(std::move(fn)) {}

  bool await_ready() const noexcept { return false; }

  bool await_suspend(std::coroutine_handle<> task) {
    assert(fn_ && "a blocking awaiter is awaited once");
    auto job = std::make_unique<Job>(runtime_, *this, task, std::move(*fn_));
    fn_.reset();
    std::optional<JobError> refused = runtime_.submit_blocking(std::move(job));
    if (!refused) return true;  // the task may already be running again on a worker: touch nothing
    result_.emplace(JobResult<Value>::fail(std::move(*refused)));
    return false;
  }

  JobResult<Value> await_resume() { return std::move(*result_); }

 private:
  class Job final : public BlockingJob {
   public:
    Job(Runtime& runtime, BlockingAwaiter& awaiter, std::coroutine_handle<> task, F fn)
        : runtime_(runtime), awaiter_(awaiter), task_(task), fn_(std::move(fn)) {}

    void run() noexcept override {
      // Scoped so that fn's captures (a token, say) are released here, before the task resumes.
      F fn = std::move(fn_);
      awaiter_.result_.emplace(run_catching(fn, "the blocking job threw"));
    }

    void finish() noexcept override { runtime_.resume_on_worker(task_); }

   private:
    Runtime& runtime_;
    BlockingAwaiter& awaiter_;
    std::coroutine_handle<> task_;
    F fn_;
  };

  Runtime& runtime_;
  std::optional<F> fn_;
  std::optional<JobResult<Value>> result_;
};

template <class F>
class MainAwaiter {
 public:
  using Value = JobValue<F>;

  MainAwaiter(Runtime& runtime, F fn) : runtime_(runtime), fn_(std::move(fn)) {}

  bool await_ready() const noexcept { return false; }

  bool await_suspend(std::coroutine_handle<> task) {
    assert(fn_ && "an on_main awaiter is awaited once");
    if (!runtime_.poster()) {
      result_.emplace(JobResult<Value>::fail(JobError{JobErrorCode::kNotRun, "there is no main loop"}));
      return false;
    }
    auto hop = std::make_shared<Hop>(runtime_, *this, task, std::move(*fn_));
    fn_.reset();
    try {
      runtime_.poster()([hop] { hop->run(); });
    } catch (...) {
      // The poster failed; unless a dropped copy of the closure has already resumed the task,
      // go on here with the error.
      if (hop->claim()) {
        result_.emplace(JobResult<Value>::fail(JobError{JobErrorCode::kNotRun, "the main loop refused the task"}));
        return false;
      }
    }
    return true;  // the task may already be running again on a worker: touch nothing
  }

  JobResult<Value> await_resume() { return std::move(*result_); }

 private:
  // Shared by the copies of the posted closure; the first run, or the last copy's end, resumes
  // the task, exactly once.
  class Hop {
   public:
    Hop(Runtime& runtime, MainAwaiter& awaiter, std::coroutine_handle<> task, F fn)
        : runtime_(runtime), awaiter_(awaiter), task_(task), fn_(std::move(fn)) {}
    Hop(const Hop&) = delete;
    Hop& operator=(const Hop&) = delete;

    ~Hop() {
      if (!claim()) return;
      fn_.reset();
      awaiter_.result_.emplace(
          JobResult<Value>::fail(JobError{JobErrorCode::kNotRun, "the main loop dropped the task"}));
      runtime_.resume_on_worker(task_);
    }

    void run() noexcept {
      if (!claim()) return;
      {
        F fn = std::move(*fn_);
        fn_.reset();
        awaiter_.result_.emplace(run_catching(fn, "the task threw on the main loop"));
      }
      runtime_.resume_on_worker(task_);
    }

    bool claim() noexcept { return !claimed_.exchange(true, std::memory_order_acq_rel); }

   private:
    Runtime& runtime_;
    MainAwaiter& awaiter_;
    std::coroutine_handle<> task_;
    std::optional<F> fn_;
    std::atomic<bool> claimed_{false};
  };

  Runtime& runtime_;
  std::optional<F> fn_;
  std::optional<JobResult<Value>> result_;
};

}  // namespace detail

template <class F>
detail::BlockingAwaiter<std::decay_t<F>> Runtime::blocking(F&& fn) {
  return detail::BlockingAwaiter<std::decay_t<F>>(*this, std::forward<F>(fn));
}

template <class F>
detail::MainAwaiter<std::decay_t<F>> Runtime::on_main(F&& fn) {
  return detail::MainAwaiter<std::decay_t<F>>(*this, std::forward<F>(fn));
}

}  // namespace shell
