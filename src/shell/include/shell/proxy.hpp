#pragma once
// The main-loop proxy: hands closures from any thread to the thread that runs the main loop.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "shell/result.hpp"

namespace shell {

class LoopQueue;

class Proxy {
 public:
  explicit Proxy(std::shared_ptr<LoopQueue> queue) : queue_(std::move(queue)) {}

  // Queues `task` to run on the main thread, after the tasks queued before it; never runs it
  // inline. Fails with kLoopClosed once the loop has ended. Any thread; never blocks.
  Status post(std::function<void()> task) const;

  // Runs `task` on the main thread and gives back its value. Called on the main thread it runs
  // the task at once (waiting there would deadlock). Elsewhere it blocks until the main thread
  // has run it; kLoopClosed when the loop ends first, kTaskFailed when the task throws.
  // Any thread.
  template <typename F>
  auto post_and_wait(F task) const -> LayerResult<
      std::conditional_t<std::is_void_v<std::invoke_result_t<F>>, Done, std::invoke_result_t<F>>>;

  // True on the thread that runs the main loop. Any thread.
  bool on_main_thread() const;

 private:
  // Queues `run`; `cancel` runs instead (on whichever thread closes the loop) if the loop
  // ends before `run` got its turn.
  Status push(std::function<void()> run, std::function<void()> cancel) const;

  std::shared_ptr<LoopQueue> queue_;
};

template <typename F>
auto Proxy::post_and_wait(F task) const
    -> LayerResult<std::conditional_t<std::is_void_v<std::invoke_result_t<F>>, Done, std::invoke_result_t<F>>> {
  using Raw = std::invoke_result_t<F>;
  using Value = std::conditional_t<std::is_void_v<Raw>, Done, Raw>;
  using Out = LayerResult<Value>;
  auto produce = [&task]() -> Value {
    if constexpr (std::is_void_v<Raw>) {
      task();
      return Done{};
    } else {
      return task();
    }
  };
  if (on_main_thread()) return Out::ok(produce());

  struct Slot {
    std::mutex mutex;
    std::condition_variable ready;
    bool finished = false;
    bool threw = false;
    std::optional<Value> value;
  };
  auto slot = std::make_shared<Slot>();
  auto finish = [slot](std::optional<Value> value, bool threw) {
    std::lock_guard lock(slot->mutex);
    slot->value = std::move(value);
    slot->threw = threw;
    slot->finished = true;
    slot->ready.notify_all();
  };
  Status queued = push(
      [finish, produce]() {
        std::optional<Value> value;
        bool threw = false;
        try {
          value.emplace(produce());
        } catch (...) {
          // No exception may cross the loop's callback; the waiter learns of it instead.
          threw = true;
        }
        finish(std::move(value), threw);
      },
      [finish]() { finish(std::nullopt, false); });
  if (!queued) return Out::fail(queued.error());

  std::unique_lock lock(slot->mutex);
  slot->ready.wait(lock, [&] { return slot->finished; });
  if (slot->threw) return Out::fail(Error{ErrorCode::kTaskFailed, "the task failed on the main thread"});
  if (!slot->value) return Out::fail(Error{ErrorCode::kLoopClosed, "the main loop ended before the task ran"});
  return Out::ok(std::move(*slot->value));
}

}  // namespace shell
