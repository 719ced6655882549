#include "blocking_pool.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "thread_name.hpp"

namespace shell {

BlockingPool::BlockingPool(std::size_t max_threads, std::size_t max_waiting, std::chrono::milliseconds idle)
    : max_threads_(max_threads), max_waiting_(max_waiting), idle_(idle) {}

BlockingPool::~BlockingPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  work_ready_.notify_all();
  thread_ended_.wait(lock, [this] { return alive_ == 0; });
  reap_locked();
}

std::optional<JobError> BlockingPool::submit(std::unique_ptr<detail::BlockingJob> job) noexcept {
  std::lock_guard lock(mutex_);
  try {
    reap_locked();
    if (stopping_) return JobError{JobErrorCode::kStopped, "the runtime is shutting down"};

    // Threads not running a job and not yet spoken for by the jobs already queued. A thread
    // between jobs counts: it looks at the queue before it waits.
    const std::size_t free_threads = alive_ - busy_ > queue_.size() ? alive_ - busy_ - queue_.size() : 0;
    if (free_threads > 0) {
      queue_.push_back(std::move(job));
      work_ready_.notify_one();
      return std::nullopt;
    }
    if (alive_ < max_threads_) {
      queue_.push_back(std::move(job));
      const std::uint64_t serial = next_serial_++;
      try {
        threads_.emplace(serial, std::thread([this, serial] { work(serial); }));
        ++alive_;
        if (alive_ > peak_) peak_ = alive_;
        return std::nullopt;
      } catch (const std::system_error&) {
        // No new thread: a live one will get to the job in its turn, if there is one and the
        // queue has room; else the job is refused below.
        job = std::move(queue_.back());
        queue_.pop_back();
        if (alive_ == 0) return JobError{JobErrorCode::kNoThread, "no thread could be started for the job"};
      }
    }
    const std::size_t waiting = queue_.size() - std::min(queue_.size(), alive_ - busy_);
    if (waiting < max_waiting_) {
      queue_.push_back(std::move(job));
      return std::nullopt;
    }
    return JobError{JobErrorCode::kSaturated, "every blocking thread is busy and the queue is full"};
  } catch (const std::bad_alloc&) {
    return JobError{JobErrorCode::kNoThread, "out of memory for the job"};
  }
}

void BlockingPool::work(std::uint64_t serial) {
  name_this_thread(kBlockingThreadName);
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!queue_.empty()) {
      std::unique_ptr<detail::BlockingJob> job = std::move(queue_.front());
      queue_.pop_front();
      ++busy_;
      lock.unlock();
      job->run();
      lock.lock();
      --busy_;
      lock.unlock();
      job->finish();
      job.reset();
      lock.lock();
      continue;
    }
    if (stopping_) break;
    const bool woken = work_ready_.wait_for(lock, idle_, [this] { return stopping_ || !queue_.empty(); });
    if (!woken) break;  // idle for the whole spell
  }
  --alive_;
  ended_.push_back(serial);
  thread_ended_.notify_all();
}

void BlockingPool::reap_locked() {
  // An ended thread has left the pool's code except for releasing the lock, which it did
  // before anyone could hold it here, so the joins below are immediate.
  for (std::uint64_t serial : ended_) {
    auto found = threads_.find(serial);
    if (found == threads_.end()) continue;
    found->second.join();
    threads_.erase(found);
  }
  ended_.clear();
}

std::size_t BlockingPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return alive_;
}

std::size_t BlockingPool::peak() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

bool BlockingPool::wait_until_at_most(std::size_t count, std::chrono::seconds hang_guard) const {
  std::unique_lock lock(mutex_);
  return thread_ended_.wait_for(lock, hang_guard, [&] { return alive_ <= count; });
}

}  // namespace shell
