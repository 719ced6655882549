#include "worker_pool.hpp"

#include <cstdio>
#include <exception>
#include <system_error>

#include "thread_name.hpp"

namespace shell {

WorkerPool::WorkerPool(std::size_t threads) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Run with the workers we have; the runtime says so when it has none.
      break;
    }
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::schedule(std::coroutine_handle<> task) noexcept {
  std::lock_guard lock(mutex_);
  try {
    queue_.push_back(task);
  } catch (...) {
    // Out of memory with a task in hand: losing it would leave its page unanswered and its
    // frame leaked, and there is no sound way on.
    std::fputs("[runtime] out of memory queueing a task\n", stderr);
    std::terminate();
  }
  // Notified under the lock: the resumed task may be the last one, and the pool may be gone the
  // moment the lock is free.
  ready_.notify_one();
}

void WorkerPool::work() {
  name_this_thread(kWorkerThreadName);
  std::unique_lock lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left to run
    std::coroutine_handle<> task = queue_.front();
    queue_.pop_front();
    lock.unlock();
    // A task's body cannot throw past this point: its promise keeps what it threw.
    task.resume();
    lock.lock();
  }
}

}  // namespace shell
