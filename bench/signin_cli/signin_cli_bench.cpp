// Wall time from spawn to exit of `vandik-teralune --vandik-signin-state` with no session bus (so the
// keyring answers at once with an error), against /bin/true, alternating, in one run.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Subject {
  const char* name;
  std::vector<std::string> argv;
  std::vector<double> ms;
  int status = -1;
};

// One run's wall time in ms; its exit status in `status`.
double run_once(const std::vector<std::string>& argv, int& status) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  int raw = 0;
  waitpid(pid, &raw, 0);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  // No bus at all: no address, no display to autolaunch one on, and an empty runtime directory.
  std::string base = (std::filesystem::temp_directory_path() / "bench-signin-cli.XXXXXX").string();
  if (mkdtemp(base.data()) == nullptr) return 1;
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("VANDIK_SIGNIN_DIR");
  setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
  setenv("HOME", base.c_str(), 1);

  std::vector<Subject> subjects{{"vandik-teralune --vandik-signin-state", {VANDIK_BINARY, "--vandik-signin-state"}, {}},
                                {"/bin/true", {"/bin/true"}, {}}};
  for (auto& s : subjects) run_once(s.argv, s.status);  // warm the page cache
  for (int i = 0; i < rounds; ++i) {
    for (std::size_t k = 0; k < subjects.size(); ++k) {
      Subject& s = subjects[(i + k) % subjects.size()];
      s.ms.push_back(run_once(s.argv, s.status));
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);

  std::printf("signin_cli: %d rounds, alternating, no session bus\n", rounds);
  for (const auto& s : subjects) {
    std::vector<double> sorted = s.ms;
    std::sort(sorted.begin(), sorted.end());
    std::printf("  %-40s median %7.2f ms   p10 %7.2f ms   p90 %7.2f ms   exit %d\n", s.name, median(s.ms),
                sorted[sorted.size() / 10], sorted[sorted.size() * 9 / 10], s.status);
  }
  const double state = median(subjects[0].ms);
  std::printf("  state mode goal: median <= 15 ms: %s (%.2f ms; %.2f ms above /bin/true)\n",
              state <= 15.0 ? "met" : "NOT met", state, state - median(subjects[1].ms));
  return 0;
}
