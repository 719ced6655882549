#pragma once
// Errors of the window layer as values: an enum code that names the cause, and a message.

#include <string>
#include <utility>

#include "shell_appcontext/result.hpp"

namespace shell {

enum class ErrorCode {
  kNoDisplay,        // the toolkit could not connect to a display
  kWrongThread,      // a main-thread-only call came from another thread
  kInvalidLabel,     // a window label outside the allowed characters
  kDuplicateLabel,   // a window with that label exists already
  kInvalidAddress,   // a window address that is neither an absolute URL nor an asset path
  kWindowNotFound,   // no window (any more) under that label
  kLoopClosed,       // the main loop has ended; nothing more can be posted
  kTaskFailed,       // a task posted to the main loop threw instead of giving its value
  kSetup,            // the setup step failed (its own message follows)
};

struct Error {
  ErrorCode code;
  std::string message;
};

struct Done {};

// The window layer's results: a value or an Error.
template <typename T>
using LayerResult = Result<T, Error>;
using Status = LayerResult<Done>;

inline Status ok_status() { return Status::ok(Done{}); }
inline Status fail_status(ErrorCode code, std::string message) {
  return Status::fail(Error{code, std::move(message)});
}

}  // namespace shell
