#pragma once
// Short-lived helper programs started by name through PATH: waited for within a limit, or left
// running and reaped in the background. Neither way leaves a zombie behind.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "shell/result.hpp"

namespace vandik {

struct ChildProgram {
  std::string name;                    // looked up on PATH, as a shell does
  std::vector<std::string> arguments;  // after argv[0], which is `name`
  // Off: standard output and error go to /dev/null. Standard input is always inherited.
  bool inherit_output = true;
};

// Starts `program` and waits for it, at most `limit`. Gives its exit status when it exited
// within the limit; nothing when it could not start, a signal ended it, or it outlived the
// limit (it is then killed, and reaped in the background). Any thread; blocks up to `limit`.
std::optional<int> run_within(const ChildProgram& program, std::chrono::milliseconds limit);

// Starts `program` and returns at once; a background thread collects its exit. Gives the
// system's error text when it cannot start. Any thread.
shell::Result<shell::Done, std::string> start_and_reap(const ChildProgram& program);

}  // namespace vandik
