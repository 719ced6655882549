#pragma once
// Finds and opens the windowed shell's library beside the executable.

#include <string>

namespace vandik {

// Opens the library from the fixed places next to this executable (never from a path given by
// the environment), runs it and gives its exit status. A missing or broken library is fatal:
// a message on stderr and exit status 1. Main thread; does not return while the shell runs.
int run_windowed_shell(const std::string& display_name, const std::string& start_address);

}  // namespace vandik
