#include "child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace vandik {
namespace {

using Clock = std::chrono::steady_clock;

std::string os_error_text(int error) { return std::system_category().message(error); }

// posix_spawn's attributes and file actions, released however the start ends.
class SpawnSetup {
 public:
  explicit SpawnSetup(bool inherit_output) {
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_init(&actions_);
    // The main loop's signal mask and an ignored SIGPIPE must not carry over into the program.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (!inherit_output) {
      posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO);
    }
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  const posix_spawnattr_t* attributes() const { return &attributes_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

// The process id, or the errno value of the failed start.
shell::Result<pid_t, int> spawn(const ChildProgram& program) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.name.c_str()));
  for (const std::string& argument : program.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  SpawnSetup setup(program.inherit_output);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, program.name.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
  if (error != 0) return shell::Result<pid_t, int>::fail(error);
  return shell::Result<pid_t, int>::ok(pid);
}

std::optional<int> wait_blocking(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return status;
}

// Collects the exit of `pid` on a thread of its own. Should no thread be had, the child stays a
// zombie until the shell ends: better than blocking the caller on it.
void reap_in_background(pid_t pid) {
  try {
    std::thread([pid] { (void)wait_blocking(pid); }).detach();
  } catch (const std::system_error&) {
  }
}

// True once `pid` has ended (not yet collected), false when `deadline` came first.
bool ended_by(pid_t pid, Clock::time_point deadline) {
  // The raw call: glibc 2.36's <sys/pidfd.h> declares its wrapper without C linkage.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    bool ended = false;
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd watch{pidfd, POLLIN, 0};
      const int ready = poll(&watch, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
      if (ready > 0) {
        ended = true;
        break;
      }
      if (ready == 0 || errno != EINTR) break;
    }
    close(pidfd);
    return ended;
  }
  // Kernels before 5.3 have no pidfd: look now and then instead.
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
      return true;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

std::optional<int> run_within(const ChildProgram& program, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  const auto started = spawn(program);
  if (!started) return std::nullopt;
  const pid_t pid = started.value();
  if (!ended_by(pid, deadline)) {
    // A helper that hangs must not hold the caller (the main loop) for ever; its answer, should
    // it come, is no longer wanted.
    kill(pid, SIGKILL);
    reap_in_background(pid);
    return std::nullopt;
  }
  const std::optional<int> status = wait_blocking(pid);
  if (!status || !WIFEXITED(*status)) return std::nullopt;
  return WEXITSTATUS(*status);
}

shell::Result<shell::Done, std::string> start_and_reap(const ChildProgram& program) {
  const auto started = spawn(program);
  if (!started) return shell::Result<shell::Done, std::string>::fail(os_error_text(started.error()));
  reap_in_background(started.value());
  return shell::Result<shell::Done, std::string>::ok(shell::Done{});
}

}  // namespace vandik
