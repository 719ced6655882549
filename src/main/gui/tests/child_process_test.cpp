// Helper programs started for real: PATH lookup, exit statuses, the wait limit, discarded output
// and that nothing is left as a zombie.

#include "commands/child_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace vandik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fresh directory put first on PATH, holding the programs a case writes.
class ToolDir {
 public:
  ToolDir() {
    std::string pattern = (fs::temp_directory_path() / "child-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    const char* old = std::getenv("PATH");
    old_path_ = old ? old : "";
    setenv("PATH", (path_.string() + ":" + old_path_).c_str(), 1);
  }
  ~ToolDir() {
    setenv("PATH", old_path_.c_str(), 1);
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

  void write_tool(const std::string& name, const std::string& body) const {
    const fs::path tool = path_ / name;
    std::ofstream(tool) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(tool, fs::perms::owner_all);
  }

  // A file the tool wrote, once complete (tools write it with a rename).
  std::string read(const std::string& name) const {
    const fs::path file = path_ / name;
    for (int i = 0; i < 400 && !fs::exists(file); ++i) std::this_thread::sleep_for(25ms);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  fs::path path_;
  std::string old_path_;
};

// Writes `what` to the file `name` in the tool directory, complete or not at all. `name` may
// name a positional parameter ("$1"); the directory holds no character special to the shell.
std::string record(const ToolDir& dir, const std::string& name, const std::string& what) {
  const std::string file = (dir.path() / name).string();
  return "{ " + what + "; } > \"" + file + ".tmp\" && mv \"" + file + ".tmp\" \"" + file + "\"";
}

// True once `pid` is gone altogether: ended and collected (a zombie still has its /proc entry).
bool gone_within(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (fs::exists("/proc/" + std::to_string(pid))) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

pid_t pid_in(const std::string& text) { return static_cast<pid_t>(std::stol(text)); }

TEST(RunWithin, FindsTheProgramOnPathAndGivesItsExitStatus) {
  ToolDir dir;
  dir.write_tool("vandik-probe-tool", record(dir, "args", "printf '%s|' \"$0\" \"$@\"") + "; exit 3");
  const auto status = run_within({"vandik-probe-tool", {"-C", "two words"}, true}, 5s);
  EXPECT_EQ(status, std::optional<int>(3));
  EXPECT_EQ(dir.read("args"), (dir.path() / "vandik-probe-tool").string() + "|-C|two words|");
}

TEST(RunWithin, NothingForAMissingProgramOrASignal) {
  ToolDir dir;
  EXPECT_EQ(run_within({"vandik-no-such-tool", {}, true}, 5s), std::nullopt);
  dir.write_tool("vandik-killed-tool", "kill -9 $$");
  EXPECT_EQ(run_within({"vandik-killed-tool", {}, true}, 5s), std::nullopt);
}

TEST(RunWithin, AProgramThatHangsIsGivenUpAtTheLimitAndLeavesNoZombie) {
  ToolDir dir;
  dir.write_tool("vandik-hanging-tool", record(dir, "pid", "echo $$") + "; exec sleep 60");
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(run_within({"vandik-hanging-tool", {}, true}, 300ms), std::nullopt);
  const auto waited = std::chrono::steady_clock::now() - begun;
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 3s);
  EXPECT_TRUE(gone_within(pid_in(dir.read("pid")), 5s)) << "the hanging program was neither ended nor reaped";
}

TEST(RunWithin, OutputIsDiscardedOnlyWhenAskedFor) {
  ToolDir dir;
  dir.write_tool("vandik-output-tool", "out=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2); " +
                                           record(dir, "$1", "echo \"$out\"; echo \"$err\""));
  ASSERT_EQ(run_within({"vandik-output-tool", {"discarded"}, false}, 5s), std::optional<int>(0));
  EXPECT_EQ(dir.read("discarded"), "/dev/null\n/dev/null\n");
  ASSERT_EQ(run_within({"vandik-output-tool", {"inherited"}, true}, 5s), std::optional<int>(0));
  std::string ours(4096, '\0');
  const ssize_t length = readlink("/proc/self/fd/1", ours.data(), ours.size());
  ASSERT_GT(length, 0);
  ours.resize(static_cast<std::size_t>(length));
  EXPECT_EQ(dir.read("inherited").substr(0, ours.size() + 1), ours + "\n");
}

TEST(RunWithin, TheProgramStartsWithNoSignalBlocked) {
  ToolDir dir;
  // grep reads its own mask: a waiting shell blocks signals for a moment of its own.
  dir.write_tool("vandik-mask-tool", "exec grep SigBlk /proc/self/status > \"" + (dir.path() / "mask").string() + "\"");
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  const auto status = run_within({"vandik-mask-tool", {}, true}, 5s);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ASSERT_EQ(status, std::optional<int>(0));
  EXPECT_EQ(dir.read("mask"), "SigBlk:\t0000000000000000\n");
}

TEST(StartAndReap, ReturnsAtOnceAndTheEndedProgramIsCollected) {
  ToolDir dir;
  dir.write_tool("vandik-speaker-tool", record(dir, "pid", "echo $$") + "; sleep 0.5");
  const auto begun = std::chrono::steady_clock::now();
  const auto started = start_and_reap({"vandik-speaker-tool", {"--", "-text"}, false});
  ASSERT_TRUE(started) << started.error();
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 400ms) << "the program must not be waited for";
  EXPECT_TRUE(gone_within(pid_in(dir.read("pid")), 5s)) << "the ended program stayed a zombie";
}

TEST(StartAndReap, AnswersTheSystemsErrorText) {
  ToolDir dir;
  const auto started = start_and_reap({"vandik-no-such-tool", {}, false});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "No such file or directory");
  const fs::path plain = dir.path() / "vandik-plain-file";
  std::ofstream(plain) << "#!/bin/sh\n";
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
  // PATH lookup passes over a file without an execute bit and reports what it met.
  const auto refused = start_and_reap({"vandik-plain-file", {}, false});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Permission denied");
}

}  // namespace
}  // namespace vandik
