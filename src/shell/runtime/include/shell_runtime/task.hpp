#pragma once
// Task<T>: the coroutine type of asynchronous command bodies. A task starts only when it is
// spawned on a Runtime (detached) or awaited by another task (then it runs inline on that thread).

#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace shell {

class Runtime;

namespace detail {

// Told when a detached task has ended and its frame is gone.
class TaskOwner {
 public:
  virtual void task_ended(bool threw) noexcept = 0;

 protected:
  ~TaskOwner() = default;
};

template <class T>
class TaskValue {
 public:
  void return_value(T value) { value_.emplace(std::move(value)); }
  T take() { return std::move(*value_); }

 private:
  std::optional<T> value_;
};

template <>
class TaskValue<void> {
 public:
  void return_void() noexcept {}
  void take() noexcept {}
};

class TaskPromiseBase {
 public:
  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }

    template <class Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> self) noexcept {
      TaskPromiseBase& promise = self.promise();
      if (promise.continuation_) return promise.continuation_;
      // A detached task owns its own frame. The owner hears of the end only once the frame,
      // and with it everything the body held, is gone.
      TaskOwner* owner = promise.owner_;
      const bool threw = static_cast<bool>(promise.error_);
      self.destroy();
      if (owner != nullptr) owner->task_ended(threw);
      return std::noop_coroutine();
    }

    void await_resume() const noexcept {}
  };

  std::suspend_always initial_suspend() const noexcept { return {}; }
  FinalAwaiter final_suspend() const noexcept { return {}; }
  // Nothing thrown in a body leaves it: an awaiting task gets it back from co_await, a detached
  // task's owner is told.
  void unhandled_exception() noexcept { error_ = std::current_exception(); }

  void rethrow_if_failed() const {
    if (error_) std::rethrow_exception(error_);
  }

  std::coroutine_handle<> continuation_;
  TaskOwner* owner_ = nullptr;
  std::exception_ptr error_;
};

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
 public:
  struct promise_type : detail::TaskPromiseBase, detail::TaskValue<T> {
    Task get_return_object() noexcept { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
  };

  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  // A task that never started (or has ended) is destroyed with its frame; one that is running
  // is never owned by a Task object.
  ~Task() {
    if (handle_) handle_.destroy();
  }

  // Runs the task inline on the awaiting task's thread and gives its value, or rethrows what it
  // threw. Only from inside another task; once.
  auto operator co_await() && noexcept {
    struct Awaiter {
      std::coroutine_handle<promise_type> handle;
      bool await_ready() const noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
        handle.promise().continuation_ = awaiting;
        return handle;
      }
      T await_resume() {
        handle.promise().rethrow_if_failed();
        return handle.promise().take();
      }
    };
    return Awaiter{handle_};
  }

 private:
  friend class Runtime;
  explicit Task(std::coroutine_handle<promise_type> handle) noexcept : handle_(handle) {}
  std::coroutine_handle<promise_type> release() noexcept { return std::exchange(handle_, {}); }

  std::coroutine_handle<promise_type> handle_;
};

}  // namespace shell
