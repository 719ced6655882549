#pragma once
// Threads for blocking jobs: started on demand up to a bound, ended after an idle spell, with a
// bounded queue for jobs that arrive while all of them are busy.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "shell_runtime/job_result.hpp"
#include "shell_runtime/runtime.hpp"

namespace shell {

class BlockingPool {
 public:
  // Starts no thread yet. Any thread.
  BlockingPool(std::size_t max_threads, std::size_t max_waiting, std::chrono::milliseconds idle);
  // Ends the idle threads and waits for busy ones to finish their job; queued jobs still run
  // first. Not from a blocking thread.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Hands `job` to an idle thread, a new thread, or the queue, in that order of preference; the
  // refusal (kSaturated, kNoThread, kStopped) when none will take it, and the job is then
  // destroyed unrun. Any thread; never blocks on a job.
  std::optional<JobError> submit(std::unique_ptr<detail::BlockingJob> job) noexcept;

  // Live threads, and the most that were alive at once. Any thread.
  std::size_t thread_count() const;
  std::size_t peak() const;
  // Blocks until at most `count` threads are alive, or `hang_guard` passes (false). Not from a
  // blocking thread.
  bool wait_until_at_most(std::size_t count, std::chrono::seconds hang_guard) const;

 private:
  void work(std::uint64_t serial);
  // Joins the threads that have ended. Called with the lock held; they no longer need it.
  void reap_locked();

  const std::size_t max_threads_;
  const std::size_t max_waiting_;
  const std::chrono::milliseconds idle_;

  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  mutable std::condition_variable thread_ended_;
  std::deque<std::unique_ptr<detail::BlockingJob>> queue_;
  std::map<std::uint64_t, std::thread> threads_;
  std::vector<std::uint64_t> ended_;
  std::uint64_t next_serial_ = 0;
  std::size_t alive_ = 0;
  std::size_t busy_ = 0;  // threads inside a job's run()
  std::size_t peak_ = 0;
  bool stopping_ = false;
};

}  // namespace shell
