#pragma once
// The queue behind the Proxy: tasks from any thread, run in order by one GLib main context.

#include <glib.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "handles.hpp"
#include "shell/result.hpp"

namespace shell {

class LoopQueue : public std::enable_shared_from_this<LoopQueue> {
 public:
  // Serves `context` (not owned past the queue's life: a ref is held). The creating thread
  // is the main thread. Create with std::make_shared.
  explicit LoopQueue(GMainContext* context);
  LoopQueue(const LoopQueue&) = delete;
  LoopQueue& operator=(const LoopQueue&) = delete;

  // Appends a task and wakes the context. kLoopClosed after close(). Any thread.
  Status push(std::function<void()> run, std::function<void()> cancel);

  // Refuses new tasks and runs `cancel` of every task still waiting. Any thread; idempotent.
  void close();

  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

 private:
  struct Task {
    std::function<void()> run;
    std::function<void()> cancel;
  };
  static gboolean on_dispatch(gpointer data);
  void drain();

  Owned<GMainContext, &g_main_context_unref> context_;
  std::thread::id main_thread_;
  std::mutex mutex_;
  bool open_ = true;
  bool scheduled_ = false;
  std::deque<Task> tasks_;
};

}  // namespace shell
