#include "detached_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <system_error>

extern char** environ;

namespace vandik {
namespace {

std::string os_error_text(int error) { return std::system_category().message(error); }

// Between fork and exec only async-signal-safe calls are allowed: the process has other threads.
[[noreturn]] void report_and_exit(int pipe_fd, int error) {
  ssize_t ignored = write(pipe_fd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

}  // namespace

shell::Result<std::string, std::string> own_executable() {
  using R = shell::Result<std::string, std::string>;
  std::string path(PATH_MAX, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  if (length < 0) return R::fail(os_error_text(errno));
  if (static_cast<std::size_t>(length) >= path.size()) return R::fail(os_error_text(ENAMETOOLONG));
  path.resize(static_cast<std::size_t>(length));
  return R::ok(std::move(path));
}

shell::Result<std::string, std::string> find_on_path(const std::string& name) {
  using R = shell::Result<std::string, std::string>;
  const char* variable = std::getenv("PATH");
  const std::string_view path = variable != nullptr ? variable : "/bin:/usr/bin";
  int error = ENOENT;
  std::size_t begin = 0;
  for (;;) {
    const std::size_t end = std::min(path.find(':', begin), path.size());
    const std::string_view directory = path.substr(begin, end - begin);
    std::string candidate = directory.empty() ? name : std::string(directory) + "/" + name;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      if (access(candidate.c_str(), X_OK) == 0) return R::ok(std::move(candidate));
      error = EACCES;  // as execvp: a file found but not runnable is reported if nothing else is
    }
    if (end == path.size()) break;
    begin = end + 1;
  }
  return R::fail(os_error_text(error));
}

shell::Result<shell::Done, std::string> start_detached(const std::string& program,
                                                      const std::vector<std::string>& arguments,
                                                      DetachedOptions options) {
  using R = shell::Result<shell::Done, std::string>;
  // Everything the children need is built before the fork: they may not allocate.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  int null_fd = -1;
  if (options.discard_output) {
    null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0) return R::fail(os_error_text(errno));
  }
  // The exec failure travels back through this pipe; a successful exec closes it (O_CLOEXEC).
  int status_pipe[2];
  if (pipe2(status_pipe, O_CLOEXEC) != 0) {
    const int error = errno;
    if (null_fd >= 0) close(null_fd);
    return R::fail(os_error_text(error));
  }

  // Double fork: the middle process ends at once, so the program is re-parented to init and
  // nothing of ours has to reap it.
  const pid_t middle = fork();
  if (middle < 0) {
    const int error = errno;
    close(status_pipe[0]);
    close(status_pipe[1]);
    if (null_fd >= 0) close(null_fd);
    return R::fail(os_error_text(error));
  }
  if (middle == 0) {
    close(status_pipe[0]);
    // In the middle process, so that the program is not a session leader and can never take a
    // terminal as its controlling one by opening it.
    if (options.own_session && setsid() < 0) report_and_exit(status_pipe[1], errno);
    // _Fork runs no fork handlers: those might take locks that other threads of the parent held.
    const pid_t grandchild = _Fork();
    if (grandchild < 0) report_and_exit(status_pipe[1], errno);
    if (grandchild > 0) _exit(0);
    // The main loop's signal mask and an ignored SIGPIPE would otherwise carry over into the new
    // program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    if (null_fd >= 0) {
      // dup2 leaves the copies open across exec.
      if (dup2(null_fd, STDOUT_FILENO) < 0 || dup2(null_fd, STDERR_FILENO) < 0) report_and_exit(status_pipe[1], errno);
    }
    execve(program.c_str(), argv.data(), environ);
    report_and_exit(status_pipe[1], errno);
  }
  close(status_pipe[1]);
  if (null_fd >= 0) close(null_fd);

  int wait_status = 0;
  while (waitpid(middle, &wait_status, 0) < 0 && errno == EINTR) {
  }
  int child_error = 0;
  ssize_t got;
  while ((got = read(status_pipe[0], &child_error, sizeof child_error)) < 0 && errno == EINTR) {
  }
  close(status_pipe[0]);
  if (got == static_cast<ssize_t>(sizeof child_error)) return R::fail(os_error_text(child_error));
  // A middle process that died before its fork could not say why.
  if (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 0) {
    return R::fail("the new process ended before its program started");
  }
  return R::ok(shell::Done{});
}

}  // namespace vandik
