// Starting a detached program for real: what it receives, whose child it is, and the errors.

#include "commands/detached_process.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support/print_row.hpp"
#include "test_support/temp_dir.hpp"

namespace vandik {
namespace {

namespace fs = std::filesystem;

// Named after the test in its directory's name.
class TempDir : public test_support::TempDir {
 public:
  TempDir() : test_support::TempDir("detached") {}
};

// Waits for a file the started program writes (renamed into place, so it is complete).
std::string wait_for_file(const fs::path& path) {
  // Polls every 25 ms for at most 400 rounds, about 10 seconds. A file that never appears reads as
  // an empty string, so the caller's own checks fail instead of the test hanging.
  for (int i = 0; i < 400 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(StartDetached, TheProgramGetsExactlyItsArgumentsAndOurEnvironment) {
  TempDir dir;
  const fs::path out = dir.path() / "out";
  // Set in this process before the start, so the script can learn the value by inheritance alone.
  setenv("VANDIK_DETACHED_PROBE", "inherited value", 1);
  // $0 is the first argument after -c's script; the rest are the positional ones.
  const std::string script =
      "{ printf '%s\\n' \"$0\" \"$#\" \"$1\" \"$VANDIK_DETACHED_PROBE\" \"$PPID\"; } > \"$OUT.tmp\" && "
      "mv \"$OUT.tmp\" \"$OUT\"";
  // The output path travels in the environment too, which keeps the argument list free for what is
  // being checked.
  setenv("OUT", out.c_str(), 1);
  const auto started = start_detached("/bin/sh", {"-c", script, "name zero", "one argument, with spaces"});
  ASSERT_TRUE(started) << started.error();
  std::istringstream lines(wait_for_file(out));
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], "name zero");
  // Four arguments go in: sh takes -c and the script, and $0 is not counted by $#, so one
  // positional argument is left. Its spaces did not split it.
  EXPECT_EQ(got[1], "1");
  EXPECT_EQ(got[2], "one argument, with spaces");
  EXPECT_EQ(got[3], "inherited value");
  EXPECT_NE(got[4], std::to_string(getpid())) << "the program must not be our child";
}

TEST(StartDetached, LeavesNoChildToReap) {
  TempDir dir;
  const fs::path done = dir.path() / "done";
  const auto started = start_detached("/bin/sh", {"-c", "touch \"$0\"", done.string()});
  ASSERT_TRUE(started) << started.error();
  // The text is dropped, as touch writes none; the call just waits until the program has run, and
  // the check below catches a timeout.
  wait_for_file(done);
  ASSERT_TRUE(fs::exists(done));
  // Neither the middle process nor the program is ours: there is nothing to wait for at all.
  errno = 0;
  // With WNOHANG a child still running would give 0 and an ended, uncollected one its pid, so -1
  // with ECHILD rules out both. This needs a test process that has no other children.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// A process's session and process group, from /proc/<pid>/stat.
std::pair<long, long> session_and_group(const std::string& stat_text) {
  // The program name in parentheses may itself hold spaces or a ')', so reading starts two
  // characters past the last one: for "7 (sh) S 1 7 7" that is the "S".
  std::istringstream fields(stat_text.substr(stat_text.rfind(')') + 2));
  std::string state;
  long ppid = 0, group = 0, session = 0;
  // The kernel's order is state, parent, process group, session; the returned pair puts the
  // session first.
  fields >> state >> ppid >> group >> session;
  return {session, group};
}

TEST(StartDetached, OwnSessionAndDiscardedOutputCutTheProgramLoose) {
  TempDir dir;
  const fs::path out = dir.path() / "out";
  setenv("OUT", out.c_str(), 1);
  // $$ stays the script shell's own pid inside $(...), so the links read are the script's.
  // /proc/self would name readlink, whose stdout is the pipe of the substitution.
  const std::string script =
      "o=$(readlink /proc/$$/fd/1); e=$(readlink /proc/$$/fd/2); "
      "{ cat /proc/$$/stat; echo \"$o\"; echo \"$e\"; } > \"$OUT.tmp\" && "
      "mv \"$OUT.tmp\" \"$OUT\"; echo on stdout; echo on stderr >&2";
  const auto started = start_detached("/bin/sh", {"-c", script}, {.own_session = true, .discard_output = true});
  ASSERT_TRUE(started) << started.error();
  std::istringstream lines(wait_for_file(out));
  std::string stat_line, stdout_target, stderr_target;
  std::getline(lines, stat_line);
  std::getline(lines, stdout_target);
  std::getline(lines, stderr_target);
  const auto [session, group] = session_and_group(stat_line);
  // The test process's own session and group are the reference: a program that had merely been
  // forked would share both.
  EXPECT_NE(session, static_cast<long>(getsid(0)));
  EXPECT_NE(group, static_cast<long>(getpgrp()));
  // Not the session's leader either, so no terminal it opens can become its controlling one.
  EXPECT_NE(session, std::stol(stat_line.substr(0, stat_line.find(' '))));
  EXPECT_EQ(stdout_target, "/dev/null");
  EXPECT_EQ(stderr_target, "/dev/null");
}

TEST(StartDetached, WithoutOptionsTheProgramStaysInOurSession) {
  TempDir dir;
  const fs::path out = dir.path() / "out";
  setenv("OUT", out.c_str(), 1);
  // /proc/self is cat here, not the shell; that serves as well, since a child of a non-interactive
  // shell keeps its session and process group.
  const auto started = start_detached("/bin/sh", {"-c", "cat /proc/self/stat > \"$OUT.tmp\" && mv \"$OUT.tmp\" \"$OUT\""});
  ASSERT_TRUE(started) << started.error();
  const auto [session, group] = session_and_group(wait_for_file(out));
  EXPECT_EQ(session, static_cast<long>(getsid(0)));
  EXPECT_EQ(group, static_cast<long>(getpgrp()));
}

// Gives each case three empty directories, a, b and c, under a fresh one. The cases set PATH
// themselves; the original is saved first and put back afterwards, so later tests in this process
// still find their programs.
class FindOnPath : public testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    // Nothing is stored for an unset PATH, which keeps it apart from an empty one and lets
    // TearDown unset it again.
    saved_ = path ? std::optional<std::string>(path) : std::nullopt;
    for (const char* sub : {"a", "b", "c"}) fs::create_directory(dir_.path() / sub);
  }
  void TearDown() override {
    if (saved_) setenv("PATH", saved_->c_str(), 1);
    else unsetenv("PATH");
  }
  void put(const char* sub, const char* name, bool executable) {
    const fs::path file = dir_.path() / sub / name;
    std::ofstream(file) << "#!/bin/sh\n";
    // Without the flag the file is present and readable but has no execute bit, which is what a
    // refused look-up needs.
    fs::permissions(file, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
  }
  std::string in(const char* sub) const { return (dir_.path() / sub).string(); }

  TempDir dir_;
  std::optional<std::string> saved_;
};

// A match that cannot be run does not end the search. For tool, a holds a file without an execute
// bit, so b wins and c is not reached; for dir-tool, a holds a directory, so the file in c wins.
TEST_F(FindOnPath, TheFirstRunnableFileWins) {
  put("a", "tool", false);
  put("b", "tool", true);
  put("c", "tool", true);
  fs::create_directory(dir_.path() / "a" / "dir-tool");
  put("c", "dir-tool", true);
  setenv("PATH", (in("a") + ":" + in("b") + ":" + in("c")).c_str(), 1);
  auto found = find_on_path("tool");
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found.value(), in("b") + "/tool");
  found = find_on_path("dir-tool");
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found.value(), in("c") + "/dir-tool");
}

TEST_F(FindOnPath, ErrorsAsExecvpGivesThem) {
  put("a", "plain", false);
  setenv("PATH", (in("a") + ":" + in("b")).c_str(), 1);
  auto missing = find_on_path("no-such-tool");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
  // The file is refused in a and absent from b. The refusal is remembered over the later miss, so
  // the answer is not "No such file or directory".
  auto plain = find_on_path("plain");
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(), "Permission denied");
}

// /bin is searched ahead of /usr/bin, so sh resolves to /bin/sh even on a system where both
// directories offer one.
TEST_F(FindOnPath, UnsetPathMeansBinAndUsrBin) {
  unsetenv("PATH");
  auto found = find_on_path("sh");
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found.value(), "/bin/sh");
}

struct FailureCase {
  const char* name;
  const char* program;  // relative to a fresh directory unless absolute
  const char* setup;    // "none", "plain_file" or "directory"
  const char* text;
};
using test_support::PrintTo;

class StartDetachedFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(StartDetachedFailure, AnswersTheSystemsErrorText) {
  const FailureCase& row = GetParam();
  TempDir dir;
  const fs::path program = dir.path() / row.program;
  // Any other setup word creates nothing, so a "none" row leaves its path missing.
  if (std::string(row.setup) == "plain_file") {
    std::ofstream(program) << "#!/bin/sh\n";
    fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
  } else if (std::string(row.setup) == "directory") {
    fs::create_directory(program);
  }
  const auto started = start_detached(program.string(), {"x"});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), row.text);
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a failed start leaves no child either";
}

// Root may read any file, but even root cannot execute one without an execute bit.
INSTANTIATE_TEST_SUITE_P(
    Programs, StartDetachedFailure,
    testing::Values(FailureCase{"missing", "no-such-program", "none", "No such file or directory"},
                    FailureCase{"not_executable", "plain", "plain_file", "Permission denied"},
                    FailureCase{"a_directory", "dir", "directory", "Permission denied"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(OwnExecutable, IsTheFileThisProcessRuns) {
  const auto path = own_executable();
  ASSERT_TRUE(path) << path.error();
  EXPECT_TRUE(fs::path(path.value()).is_absolute());
  // Compares inode and device instead of path text, since one file can have several paths. stat
  // follows the /proc/self/exe link to the running file itself.
  struct stat mine {}, named {};
  ASSERT_EQ(stat("/proc/self/exe", &mine), 0);
  ASSERT_EQ(stat(path.value().c_str(), &named), 0);
  EXPECT_EQ(mine.st_ino, named.st_ino);
  EXPECT_EQ(mine.st_dev, named.st_dev);
}

}  // namespace
}  // namespace vandik
