/*
 * Carries tasks from other threads to the GLib main loop and runs them there in the order they
 * were queued. A push appends under the mutex and attaches an idle source if none is pending; that
 * source drains the queue until it is empty. Closing refuses later pushes and gives the tasks
 * still queued to their cancel callbacks.
 */
#include "shell/proxy.hpp"

#include <cstdio>

#include "loop_queue.hpp"

namespace shell {

LoopQueue::LoopQueue(GMainContext* context)
    : context_(g_main_context_ref(context)), main_thread_(std::this_thread::get_id()) {}

Status LoopQueue::push(std::function<void()> run, std::function<void()> cancel) {
  bool schedule = false;
  {
    std::lock_guard lock(mutex_);
    if (!open_) return fail_status(ErrorCode::kLoopClosed, "the main loop has ended");
    tasks_.push_back(Task{std::move(run), std::move(cancel)});
    schedule = !scheduled_;
    // Stays true while drain runs, so a task pushed by a running task is picked up by the same
    // loop without a second source.
    scheduled_ = true;
  }
  if (schedule) {
    // One idle source drains every task queued so far; the source keeps the queue alive.
    const Owned<GSource, &g_source_unref> source(g_idle_source_new());
    g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
    auto* self = new std::shared_ptr<LoopQueue>(shared_from_this());
    g_source_set_callback(source.get(), &LoopQueue::on_dispatch, self,
                          [](gpointer data) { delete static_cast<std::shared_ptr<LoopQueue>*>(data); });
    g_source_attach(source.get(), context_.get());
  }
  return ok_status();
}

gboolean LoopQueue::on_dispatch(gpointer data) {
  (*static_cast<std::shared_ptr<LoopQueue>*>(data))->drain();
  return G_SOURCE_REMOVE;
}

void LoopQueue::drain() {
  for (;;) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) {
        // Cleared under the lock that saw the queue empty; otherwise a push in between would
        // attach no source and its task would wait.
        scheduled_ = false;
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    try {
      task.run();
    } catch (...) {
      // A posted fire-and-forget task has nobody to tell; it must not unwind through GLib.
      std::fputs("shell: a task posted to the main loop failed\n", stderr);
    }
  }
}

void LoopQueue::close() {
  std::deque<Task> left;
  {
    std::lock_guard lock(mutex_);
    open_ = false;
    left.swap(tasks_);
  }
  // Cancel callbacks run without the mutex, so one that calls push gets kLoopClosed, not a
  // deadlock.
  for (Task& task : left) {
    if (task.cancel) task.cancel();
  }
}

Status Proxy::post(std::function<void()> task) const { return queue_->push(std::move(task), nullptr); }

Status Proxy::push(std::function<void()> run, std::function<void()> cancel) const {
  return queue_->push(std::move(run), std::move(cancel));
}

bool Proxy::on_main_thread() const { return queue_->on_main_thread(); }

}  // namespace shell
