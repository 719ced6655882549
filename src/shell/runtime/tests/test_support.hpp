#pragma once
// Real threads for the runtime's tests: a stand-in main loop on a thread of its own, one-shot
// gates and counters with a hang guard, and thread names as the kernel reports them.

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "shell_runtime/runtime.hpp"

namespace shell::testing {

// Long enough never to cut a healthy run short; it only turns a hang into a failure.
inline constexpr std::chrono::seconds kHangGuard{30};

inline std::string this_thread_name() {
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

// Threads of this process whose kernel name is `name`, from /proc/self/task.
inline std::size_t count_threads_named(const std::string& name) {
  std::size_t count = 0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string line;
    if (std::getline(comm, line) && line == name) ++count;
  }
  closedir(dir);
  return count;
}

// Opens once; waiters go on from then on.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHangGuard, [this] { return open_; });
  }
  // For work that must still be pending when the process ends, however long that takes.
  void wait_unguarded() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// Counts arrivals; waiters wait for a number of them.
class Tally {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  bool wait_for_count(std::size_t wanted) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHangGuard, [&] { return count_ >= wanted; });
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t count_ = 0;
};

// A main loop on a thread of its own, as the window layer's would be. It runs posted closures
// in order; in dropping mode it destroys them unrun, as a loop that has ended does.
class TestLoop {
 public:
  enum class Mode { kRun, kDrop };

  explicit TestLoop(Mode mode = Mode::kRun) : mode_(mode), thread_([this] { run(); }) {}
  ~TestLoop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    thread_.join();
  }

  Poster poster() {
    return [this](std::function<void()> closure) {
      std::lock_guard lock(mutex_);
      ++posts_;
      poster_threads_.insert(this_thread_name());
      if (mode_ == Mode::kDrop) return;  // destroyed here, unrun
      queue_.push_back(std::move(closure));
      changed_.notify_all();
    };
  }

  std::thread::id thread_id() const { return thread_.get_id(); }
  std::size_t posts() {
    std::lock_guard lock(mutex_);
    return posts_;
  }
  std::set<std::string> poster_threads() {
    std::lock_guard lock(mutex_);
    return poster_threads_;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      std::function<void()> closure = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      closure();
      closure = nullptr;
      lock.lock();
    }
  }

  const Mode mode_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  std::size_t posts_ = 0;
  std::set<std::string> poster_threads_;
  bool stopping_ = false;
  std::thread thread_;
};

inline RuntimeLimits small_limits(std::size_t workers, std::size_t blocking, std::size_t waiting) {
  RuntimeLimits limits;
  limits.workers = workers;
  limits.blocking_threads = blocking;
  limits.blocking_waiting = waiting;
  limits.blocking_idle = std::chrono::seconds(30);
  return limits;
}

}  // namespace shell::testing
