#include "vandik_signin/seen_marker.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace vandik::shell_signin {

std::atomic<std::int64_t>& last_signed_out_at_seen() {
  // Lock-free on every target we build for, so a check on the main thread never waits on a worker.
  static std::atomic<std::int64_t> seen{0};
  static_assert(std::atomic<std::int64_t>::is_always_lock_free);
  return seen;
}

void signin_log(std::string_view message) {
  std::string line = "[vandik-signin] ";
  line.append(message);
  line.push_back('\n');
  // One write, so that lines of the watcher, the commands and the main thread never interleave.
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace vandik::shell_signin
