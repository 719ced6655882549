#pragma once
// Starting a program that outlives nothing of ours: not waited for, not watched, never a zombie.

#include <string>
#include <vector>

#include "shell/result.hpp"

namespace vandik {

// The path of the running program's executable (/proc/self/exe), or the system's error text.
// Any thread; does not block.
shell::Result<std::string, std::string> own_executable();

// How a detached program is cut loose beyond not being our child.
struct DetachedOptions {
  // A session of its own: no controlling terminal and no process group of ours, so that neither
  // a closed terminal nor a signal to our group reaches it.
  bool own_session = false;
  // Standard output and error go to /dev/null instead of ours.
  bool discard_output = false;
};

// Starts `program` with `arguments` after argv[0] (which is `program`), inheriting standard input,
// output, error, the environment and the working directory. It returns once the program has been
// executed, or with the system's error text when it could not be; the process is then no child of
// ours. Any thread; blocks only until the exec.
shell::Result<shell::Done, std::string> start_detached(const std::string& program,
                                                      const std::vector<std::string>& arguments,
                                                      DetachedOptions options = {});

// The first executable `name` in the directories of PATH (unset: /bin:/usr/bin), as execvp would
// run it; an empty entry is the working directory. The system's error text when there is none.
// Any thread.
shell::Result<std::string, std::string> find_on_path(const std::string& name);

}  // namespace vandik
