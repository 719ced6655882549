#pragma once
// What comes back from a job that a task handed to another thread: its value, or why there is none.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace shell {

enum class JobErrorCode {
  kThrew,      // the job threw; the exception was caught on the thread that ran it
  kSaturated,  // every blocking thread was busy and the waiting queue was full
  kNoThread,   // no thread could be started to run the job
  kStopped,    // the runtime was shutting down
  kNotRun,     // the main loop dropped the closure without running it (or there is no main loop)
};

struct JobError {
  JobErrorCode code;
  std::string message;
};

// The value of a job that returns nothing.
struct JobDone {};

// A job's value or a JobError.
template <class T>
class JobResult {
 public:
  static JobResult ok(T value) { return JobResult(std::in_place_index<0>, std::move(value)); }
  static JobResult fail(JobError error) { return JobResult(std::in_place_index<1>, std::move(error)); }

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // Asking for the side that is not there is a programming mistake.
  const T& value() const& { assert(has_value()); return std::get<0>(state_); }
  T& value() & { assert(has_value()); return std::get<0>(state_); }
  T&& value() && { assert(has_value()); return std::get<0>(std::move(state_)); }
  const JobError& error() const { assert(!has_value()); return std::get<1>(state_); }

 private:
  template <std::size_t I, class V>
  JobResult(std::in_place_index_t<I> tag, V&& v) : state_(tag, std::forward<V>(v)) {}
  std::variant<T, JobError> state_;
};

}  // namespace shell
