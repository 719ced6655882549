#pragma once
// A fixed set of worker threads that resume suspended tasks in the order they were queued.

#include <condition_variable>
#include <coroutine>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace shell {

class WorkerPool {
 public:
  // Starts up to `threads` workers; fewer when the system refuses threads. Any thread.
  explicit WorkerPool(std::size_t threads);
  // Runs what is still queued, then joins the workers. Not from a worker.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `task` to be resumed on a worker. Any thread; never blocks, never fails (a task that
  // is already under way must not be lost, so the queue is not bounded).
  void schedule(std::coroutine_handle<> task) noexcept;

  // Workers that were started. Any thread.
  std::size_t thread_count() const noexcept { return threads_.size(); }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::coroutine_handle<>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace shell
