/*
 * Exercises acquiring and releasing the device lock on real files, with measured waits and helper
 * processes. An acquire yields either a guard or a LockFailure: kBusy when a device.lock entry
 * still stands in the way after the wait, kIo when the directory itself is unusable, which must be
 * reported at once. The tests set up a state in a temporary directory, acquire, and then check the
 * result, the time taken and the files left behind. Age tests plant a lock file and shift its
 * modification time; process tests steer a Helper through its stdin and learn from its stdout when
 * it holds the lock.
 */
#include <linux/magic.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "lock_fixture.hpp"
#include "shared_signin/signin_dir.hpp"

namespace {

using namespace std::chrono_literals;
using lock_test::Helper;
using lock_test::TempDir;
using signin::DeviceLock;
using signin::LockError;
using signin::LockFailure;
namespace fs = std::filesystem;

constexpr auto kCallersWait = 3000ms;  // what every caller passes

// Owns the result, so a guard that was won stays held, and the pointer from failure_of stays
// valid, as long as this object lives.
struct Timed {
  std::variant<DeviceLock, LockFailure> result;
  std::chrono::milliseconds elapsed;
};

// Uses the steady clock, which changes to the system time do not move. The cast rounds down, so
// 199.9 ms counts as 199 and a check for at least 200 ms cannot pass early.
Timed timed_acquire(const fs::path& dir, std::chrono::milliseconds wait) {
  const auto start = std::chrono::steady_clock::now();
  auto result = signin::acquire_device_lock(dir, wait);
  return {std::move(result),
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)};
}

// Null when the lock was taken. The pointer leads into the variant passed in, so that variant must
// outlive it.
const LockFailure* failure_of(const std::variant<DeviceLock, LockFailure>& r) { return std::get_if<LockFailure>(&r); }

TEST(DeviceLock, CreatesThePrivateDirectoryAndThePidLine) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "a" / "b" / "vandik-signin-test";
  // Neither "a" nor "b" exists yet, so the acquire has to create the whole chain. The result is
  // declared after tmp, so the guard ends before the temporary directory is deleted.
  auto result = signin::acquire_device_lock(dir, kCallersWait);
  ASSERT_TRUE(std::holds_alternative<DeviceLock>(result));
  const auto& lock = std::get<DeviceLock>(result);
  EXPECT_TRUE(lock.held());
  EXPECT_EQ(lock.path(), dir / "device.lock");
  EXPECT_EQ(lock_test::mode_of(dir), 0700u);
  // Other tests tell the holder by this line: our own process id means that this process created
  // the file.
  EXPECT_EQ(lock_test::read_file(dir / "device.lock"), std::to_string(getpid()) + "\n");
}

// A directory this process did not create keeps its mode: one that others may write to is refused
// (it may be /tmp itself), one that only we may write to is used as it is.
struct ExistingCase {
  const char* name;
  unsigned mode;
  bool taken;
};

class ExistingDirectory : public testing::TestWithParam<ExistingCase> {};

TEST_P(ExistingDirectory, IsUsedOrRefusedAndKeepsItsMode) {
  const ExistingCase& c = GetParam();
  TempDir tmp;
  const fs::path dir = tmp.path() / "d";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  // The umask can strip bits from the mode given to mkdir, so the exact mode, sticky bit included,
  // is set in a second step.
  ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
  const auto t = timed_acquire(dir, kCallersWait);
  if (c.taken) {
    EXPECT_TRUE(std::holds_alternative<DeviceLock>(t.result));
  } else {
    ASSERT_NE(failure_of(t.result), nullptr);
    EXPECT_EQ(failure_of(t.result)->code, LockError::kIo);
    // Far below the 3000 ms wait, so the refusal cannot have come from retrying until the time ran
    // out.
    EXPECT_LT(t.elapsed, 1000ms);
    EXPECT_FALSE(fs::exists(dir / "device.lock"));
  }
  EXPECT_EQ(lock_test::mode_of(dir), c.mode);
}

INSTANTIATE_TEST_SUITE_P(Modes, ExistingDirectory,
                         testing::Values(ExistingCase{"private_0700", 0700, true},
                                         ExistingCase{"readable_0755", 0755, true},
                                         ExistingCase{"group_writable_0770", 0770, false},
                                         ExistingCase{"world_writable_0777", 0777, false},
                                         ExistingCase{"sticky_like_tmp_1777", 01777, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceLock, GuardEndRemovesTheFile) {
  TempDir tmp;
  {
    // The inner block ends the guard while tmp still exists, so the missing file is the guard's
    // work and not that of the directory's cleanup.
    auto result = signin::acquire_device_lock(tmp.path(), kCallersWait);
    ASSERT_TRUE(std::holds_alternative<DeviceLock>(result));
    ASSERT_TRUE(fs::exists(tmp.path() / "device.lock"));
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "device.lock"));
  EXPECT_TRUE(fs::is_directory(tmp.path()));
}

TEST(DeviceLock, AMovedGuardReleasesOnce) {
  TempDir tmp;
  auto result = signin::acquire_device_lock(tmp.path(), kCallersWait);
  ASSERT_TRUE(std::holds_alternative<DeviceLock>(result));
  {
    // Moving out of the variant leaves it holding a DeviceLock that no longer holds anything, so
    // std::get still works on it below.
    DeviceLock moved(std::move(std::get<DeviceLock>(result)));
    EXPECT_FALSE(std::get<DeviceLock>(result).held());
    EXPECT_TRUE(moved.held());
  }
  // The file goes with the guard that was moved to. The emptied one is destroyed later, at the end
  // of the test, and has nothing left to release.
  EXPECT_FALSE(fs::exists(tmp.path() / "device.lock"));
}

TEST(DeviceLock, AnEarlyReleaseLeavesTheNextHoldersFileAlone) {
  TempDir tmp;
  auto first = signin::acquire_device_lock(tmp.path(), kCallersWait);
  ASSERT_TRUE(std::holds_alternative<DeviceLock>(first));
  auto& lock = std::get<DeviceLock>(first);
  signin::release_device_lock(lock);
  EXPECT_FALSE(lock.held());
  EXPECT_FALSE(fs::exists(tmp.path() / "device.lock"));

  // The second guard creates a file of the same name. If the emptied first guard removed by name,
  // the release below would delete a lock that is now someone else's.
  auto second = signin::acquire_device_lock(tmp.path(), kCallersWait);
  ASSERT_TRUE(std::holds_alternative<DeviceLock>(second));
  signin::release_device_lock(lock);  // does nothing now
  EXPECT_TRUE(fs::exists(tmp.path() / "device.lock"));
}

TEST(DeviceLock, ExcludesASecondGuardInTheSameProcess) {
  TempDir tmp;
  auto first = signin::acquire_device_lock(tmp.path(), kCallersWait);
  ASSERT_TRUE(std::holds_alternative<DeviceLock>(first));
  // A POSIX record lock would not keep out its own process; this lock must. With a wait of zero
  // the answer comes from the state as it is now.
  const auto now = timed_acquire(tmp.path(), 0ms);
  ASSERT_NE(failure_of(now.result), nullptr);
  EXPECT_EQ(failure_of(now.result)->code, LockError::kBusy);
  const auto later = timed_acquire(tmp.path(), 200ms);
  ASSERT_NE(failure_of(later.result), nullptr);
  EXPECT_EQ(failure_of(later.result)->code, LockError::kBusy);
  // Busy may be reported only after the whole wait, because the holder could let go at any moment
  // before that.
  EXPECT_GE(later.elapsed, 200ms);
}

// ---- a file left by another holder, by its age ----

enum class Outcome { kTakenAtOnce, kTakenOnceStale, kBusy };

struct AgeCase {
  const char* name;
  std::chrono::seconds offset;  // modification time relative to now
  std::chrono::milliseconds wait;
  Outcome outcome;
};

class LockFileAgeTest : public testing::TestWithParam<AgeCase> {};

TEST_P(LockFileAgeTest, DecidesByModificationTime) {
  const AgeCase& c = GetParam();
  TempDir tmp;
  const fs::path file = tmp.path() / "device.lock";
  // The process id 99999 marks the file as foreign: if the text survives, the lock was not taken;
  // if our own id replaces it, it was. Writing sets the modification time to now, so the time has
  // to be shifted afterwards.
  lock_test::write_file(file, "99999\n");
  lock_test::set_mtime(file, c.offset);

  const auto t = timed_acquire(tmp.path(), c.wait);
  switch (c.outcome) {
    case Outcome::kTakenAtOnce:
      ASSERT_TRUE(std::holds_alternative<DeviceLock>(t.result));
      EXPECT_EQ(lock_test::read_file(file), std::to_string(getpid()) + "\n");
      EXPECT_LT(t.elapsed, 1000ms);  // no pause and no look at the wait
      break;
    case Outcome::kTakenOnceStale: {
      // The file is judged anew at each attempt: it is taken once it is more than 20 s old.
      ASSERT_TRUE(std::holds_alternative<DeviceLock>(t.result));
      EXPECT_EQ(lock_test::read_file(file), std::to_string(getpid()) + "\n");
      // For an offset of -19 s this is 20 s - 19 s = 1000 ms, so the lock must be won between 900
      // ms and 2000 ms. The lower slack covers the time that passes between dating the file and
      // starting the clock.
      const auto becomes_stale = std::chrono::duration_cast<std::chrono::milliseconds>(20s + c.offset);
      EXPECT_GE(t.elapsed, becomes_stale - 100ms);
      EXPECT_LT(t.elapsed, becomes_stale + 1000ms);
      break;
    }
    case Outcome::kBusy:
      ASSERT_NE(failure_of(t.result), nullptr);
      EXPECT_EQ(failure_of(t.result)->code, LockError::kBusy);
      EXPECT_GE(t.elapsed, c.wait);
      EXPECT_LT(t.elapsed, c.wait + 5000ms);  // it gives up instead of hanging
      // A caller that gives up must leave the holder's file as it found it.
      EXPECT_EQ(lock_test::read_file(file), "99999\n");
      break;
  }
}

// The rows sit close to the 20 s limit. With the 3000 ms wait, a file 19 s old would reach 22 s
// and is taken on the way, while one 16 s old gets to about 19 s and stays busy. A file dated in
// the future has a negative age, which must not count as stale.
INSTANTIATE_TEST_SUITE_P(
    Ages, LockFileAgeTest,
    testing::Values(AgeCase{"stale_21s_taken_even_with_no_wait", -21s, 0ms, Outcome::kTakenAtOnce},
                    AgeCase{"stale_21s", -21s, kCallersWait, Outcome::kTakenAtOnce},
                    AgeCase{"a_day_old", -86400s, 0ms, Outcome::kTakenAtOnce},
                    AgeCase{"fresh_19s_with_no_wait", -19s, 0ms, Outcome::kBusy},
                    AgeCase{"fresh_19s_turns_stale_during_the_wait", -19s, kCallersWait, Outcome::kTakenOnceStale},
                    AgeCase{"fresh_16s_busy_after_the_wait", -16s, kCallersWait, Outcome::kBusy},
                    AgeCase{"fresh_now", 0s, 200ms, Outcome::kBusy},
                    AgeCase{"future_60s_never_removed", 60s, 300ms, Outcome::kBusy},
                    AgeCase{"future_a_year", 365 * 86400s, 0ms, Outcome::kBusy}),
    [](const auto& info) { return std::string(info.param.name); });

// tmpfs, where XDG_RUNTIME_DIR lives, keeps any file time: a lock can be dated centuries ahead, where a
// count of nanoseconds since the epoch wraps round to a time long past.
TEST(DeviceLock, AFileDatedCenturiesAheadIsNeverRemoved) {
  struct statfs fs_info {};
  if (statfs("/dev/shm", &fs_info) != 0 || fs_info.f_type != TMPFS_MAGIC) GTEST_SKIP() << "no tmpfs at /dev/shm";
  // mkdtemp writes the final name over the X characters in place, so the string must be writable
  // and the path is built from it only afterwards.
  std::string pattern = "/dev/shm/signin-lock-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const fs::path file = dir / "device.lock";
  lock_test::write_file(file, "99999\n");
  // 2^64 ns is 18446744073.7 s: this time, in nanoseconds, wraps to some 1000 s after the epoch.
  const timespec times[2] = {{18'446'744'074 + 1000, 0}, {18'446'744'074 + 1000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  // The file system may store another time than the one asked for. The time is read back, since
  // the test means something only if the far date was kept.
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  if (st.st_mtim.tv_sec != times[1].tv_sec) {
    fs::remove_all(dir);
    GTEST_SKIP() << "this tmpfs clamps file times";
  }
  // Wrapped, the date would be about 1000 s after the start of 1970, and the file would look
  // decades old and be taken even with no wait.
  const auto t = timed_acquire(dir, 0ms);
  EXPECT_NE(failure_of(t.result), nullptr);
  EXPECT_EQ(lock_test::read_file(file), "99999\n");
  fs::remove_all(dir);
}

// Processor time of the whole process, all threads together. Time spent sleeping does not count,
// which is what tells a pause from a busy loop.
std::chrono::milliseconds cpu_time() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(ts.tv_sec) +
                                                               std::chrono::nanoseconds(ts.tv_nsec));
}

TEST(DeviceLock, AStaleLockThatCannotBeRemovedEndsAfterTheWaitWithoutSpinning) {
  TempDir tmp;
  const fs::path lock_dir = tmp.path() / "device.lock";  // a directory: unlink refuses it
  ASSERT_EQ(mkdir(lock_dir.c_str(), 0700), 0);
  // At 60 s old the entry is stale at every attempt, so each one gets as far as the removal, which
  // fails. That path must pause and watch the deadline too.
  lock_test::set_mtime(lock_dir, -60s);
  const auto cpu_before = cpu_time();
  const auto t = timed_acquire(tmp.path(), 1000ms);
  const auto cpu_used = cpu_time() - cpu_before;
  ASSERT_NE(failure_of(t.result), nullptr);
  EXPECT_EQ(failure_of(t.result)->code, LockError::kBusy);
  EXPECT_GE(t.elapsed, 1000ms);
  EXPECT_LT(t.elapsed, 6000ms);
  // Pausing between attempts costs a few milliseconds of processor time; a spin would cost the whole second.
  EXPECT_LT(cpu_used, 300ms);
  EXPECT_TRUE(fs::is_directory(lock_dir));
}

// The iterator's own descriptor is counted as well, but equally in each call, so two counts can be
// compared.
std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(DeviceLock, LeavesNoDescriptorOpen) {
  TempDir tmp;
  const std::size_t before = open_descriptors();
  // Each round goes through a won lock, a refused one, a marker write and a marker read. A leak of
  // one descriptor per round would show as 20 more at the end.
  for (int i = 0; i < 20; ++i) {
    auto held = signin::acquire_device_lock(tmp.path(), kCallersWait);
    ASSERT_TRUE(std::holds_alternative<DeviceLock>(held));
    auto busy = signin::acquire_device_lock(tmp.path(), 0ms);
    ASSERT_NE(failure_of(busy), nullptr);
    signin::write_signed_out_at(tmp.path());
    EXPECT_GT(signin::read_signed_out_at(tmp.path()), 0);
  }
  EXPECT_EQ(open_descriptors(), before);
}

TEST(DeviceLock, ALinkInPlaceOfTheFileIsNotFollowed) {
  TempDir tmp;
  const fs::path target = tmp.path() / "elsewhere";
  fs::create_directory(tmp.path() / "d");
  // The target does not exist. Creating the lock through the link would bring "elsewhere" into
  // being, which the last check would notice.
  fs::create_symlink(target, tmp.path() / "d" / "device.lock");
  const auto t = timed_acquire(tmp.path() / "d", 100ms);
  ASSERT_NE(failure_of(t.result), nullptr);
  EXPECT_EQ(failure_of(t.result)->code, LockError::kBusy);
  EXPECT_FALSE(fs::exists(target));
}

// ---- another process ----

TEST(DeviceLock, HeldByAnotherProcessIsBusyUntilItsGuardEnds) {
  TempDir tmp;
  Helper holder({"hold", tmp.path().native()});
  // The helper prints this line once it has the lock. Without waiting for it, the acquire below
  // could run first and win.
  ASSERT_EQ(holder.read_line(), "held");

  const auto t = timed_acquire(tmp.path(), 300ms);
  ASSERT_NE(failure_of(t.result), nullptr);
  EXPECT_EQ(failure_of(t.result)->code, LockError::kBusy);
  EXPECT_NE(lock_test::read_file(tmp.path() / "device.lock"), std::to_string(getpid()) + "\n");

  // The end of its input is the helper's signal to let go. It removes the file before it exits, so
  // after wait_exit the file must be gone and an acquire with no wait must succeed.
  holder.close_stdin();
  EXPECT_EQ(holder.wait_exit(), 0);
  EXPECT_FALSE(fs::exists(tmp.path() / "device.lock"));
  EXPECT_TRUE(std::holds_alternative<DeviceLock>(signin::acquire_device_lock(tmp.path(), 0ms)));
}

TEST(DeviceLock, WaitingAcquireGetsTheLockWhenTheHolderLetsGo) {
  TempDir tmp;
  Helper holder({"hold", tmp.path().native()});
  ASSERT_EQ(holder.read_line(), "held");
  // There is no wait for the exit here, so the acquire runs against the helper's release and may
  // first find the lock still held.
  holder.close_stdin();
  auto result = signin::acquire_device_lock(tmp.path(), kCallersWait);
  EXPECT_TRUE(std::holds_alternative<DeviceLock>(result));
  EXPECT_EQ(holder.wait_exit(), 0);
}

TEST(DeviceLock, SixteenProcessesCountToExactly3200) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "vandik-signin-stress";
  const fs::path counter = tmp.path() / "counter";
  // The helpers read the number, add one and write it back with nothing but the device lock
  // between them. Two holders at once could lose an addition, and the total would fall short of 16
  // * 200 = 3200.
  lock_test::write_file(counter, "0\n");
  std::vector<std::unique_ptr<Helper>> helpers;
  for (int i = 0; i < 16; ++i) {
    helpers.push_back(std::make_unique<Helper>(std::vector<std::string>{"cycles", dir.native(), counter.native(), "200"}));
  }
  for (auto& h : helpers) EXPECT_EQ(h->wait_exit(), 0);
  EXPECT_EQ(lock_test::read_file(counter), "3200\n");
  EXPECT_FALSE(fs::exists(dir / "device.lock"));
}

// The directory is replaced by a link to another one between acquire and release: release removes the
// lock it created, in the directory it checked, and nothing of the other directory.
TEST(DeviceLock, ReleaseAfterTheDirectoryWasSwappedForALinkRemovesOnlyItsOwnFile) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "vandik-signin-x";
  auto result = signin::acquire_device_lock(dir, kCallersWait);
  ASSERT_TRUE(std::holds_alternative<DeviceLock>(result));
  const fs::path moved = tmp.path() / "moved";
  // The lock file moves along with its directory, so the path used for the acquire no longer leads
  // to it. A release that went by that path would reach the file in "other" through the link.
  fs::rename(dir, moved);
  const fs::path other = tmp.path() / "other";
  fs::create_directory(other);
  lock_test::write_file(other / "device.lock", "4242\n");
  fs::create_directory_symlink(other, dir);

  signin::release_device_lock(std::get<DeviceLock>(result));
  EXPECT_EQ(lock_test::read_file(other / "device.lock"), "4242\n");
  EXPECT_FALSE(fs::exists(moved / "device.lock"));
}

// A holder stopped past the stale age loses the lock to the next one; when it goes on and releases, the
// next holder's lock stays, so a third caller is still kept out.
TEST(DeviceLock, AStalledHoldersReleaseLeavesTheNextHoldersLock) {
  TempDir tmp;
  const fs::path file = tmp.path() / "device.lock";
  Helper stalled({"hold", tmp.path().native()});
  ASSERT_EQ(stalled.read_line(), "held");
  // A stopped process cannot react when its lock is taken over, so it goes on believing that it
  // holds it.
  ASSERT_EQ(kill(stalled.pid(), SIGSTOP), 0);
  lock_test::set_mtime(file, -25s);  // as if it had been stopped for 25 s

  auto second = signin::acquire_device_lock(tmp.path(), kCallersWait);
  ASSERT_TRUE(std::holds_alternative<DeviceLock>(second));
  EXPECT_EQ(lock_test::read_file(file), std::to_string(getpid()) + "\n");

  // The helper has to be continued before its exit is awaited: while stopped it cannot notice that
  // its input was closed, and wait_exit would block.
  ASSERT_EQ(kill(stalled.pid(), SIGCONT), 0);
  stalled.close_stdin();
  EXPECT_EQ(stalled.wait_exit(), 0);
  EXPECT_EQ(lock_test::read_file(file), std::to_string(getpid()) + "\n");
  const auto third = timed_acquire(tmp.path(), 200ms);
  ASSERT_NE(failure_of(third.result), nullptr);
  EXPECT_EQ(failure_of(third.result)->code, LockError::kBusy);

  // The rightful holder's release still works after the stalled one's had no effect.
  signin::release_device_lock(std::get<DeviceLock>(second));
  EXPECT_FALSE(fs::exists(file));
}

// A file of the same name put in our lock's place (not the one we created) is left alone.
TEST(DeviceLock, ReleaseLeavesAFileThatReplacedOurs) {
  TempDir tmp;
  const fs::path file = tmp.path() / "device.lock";
  auto result = signin::acquire_device_lock(tmp.path(), kCallersWait);
  ASSERT_TRUE(std::holds_alternative<DeviceLock>(result));
  // Same content, but another file.
  const fs::path replacement = tmp.path() / "replacement";
  // The text equals what our own lock contains, so comparing the process id is not enough; release
  // must recognise the file itself.
  lock_test::write_file(replacement, std::to_string(getpid()) + "\n");
  fs::rename(replacement, file);
  signin::release_device_lock(std::get<DeviceLock>(result));
  EXPECT_TRUE(fs::exists(file));
}

// ---- directories that are not ours ----

TEST(DeviceLock, AFileInPlaceOfTheDirectoryIsAnIoFailure) {
  TempDir tmp;
  lock_test::write_file(tmp.path() / "f", "x");
  // The first path is itself a file. The second has a file as its parent, so there even creating
  // the directory fails.
  for (const fs::path& dir : {tmp.path() / "f", tmp.path() / "f" / "sub"}) {
    const auto t = timed_acquire(dir, kCallersWait);
    ASSERT_NE(failure_of(t.result), nullptr) << dir;
    EXPECT_EQ(failure_of(t.result)->code, LockError::kIo) << dir;
    EXPECT_FALSE(failure_of(t.result)->message.empty());
    EXPECT_LT(t.elapsed, 1000ms);  // at once, not after the wait
  }
}

TEST(DeviceLock, ASymlinkedDirectoryIsRefused) {
  TempDir tmp;
  const fs::path real = tmp.path() / "real";
  fs::create_directory(real);
  // A wide mode on the target makes a stray change visible: tightening the directory through the
  // link would turn 0777 into something else.
  fs::permissions(real, fs::perms::all);
  const fs::path link = tmp.path() / "vandik-signin-link";
  fs::create_directory_symlink(real, link);
  // A trailing slash makes the system resolve the link before a check that does not follow links
  // can see it, so this spelling needs a case of its own.
  for (const fs::path& dir : {link, fs::path(link.native() + "/")}) {
    const auto t = timed_acquire(dir, kCallersWait);
    ASSERT_NE(failure_of(t.result), nullptr) << dir;
    EXPECT_EQ(failure_of(t.result)->code, LockError::kIo) << dir;
    EXPECT_LT(t.elapsed, 1000ms);
  }
  EXPECT_FALSE(fs::exists(real / "device.lock"));
  EXPECT_EQ(lock_test::mode_of(real), 0777u);  // the mode change did not go through the link
}

TEST(DeviceLock, ADirectoryOwnedByAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a directory to another user";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  TempDir tmp;
  const fs::path dir = tmp.path() / "vandik-signin-foreign";
  ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  // Root can write here whoever the owner is, so the system itself would not object. The refusal
  // has to come from the checks that the acquire makes.
  ASSERT_EQ(chown(dir.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  const auto t = timed_acquire(dir, kCallersWait);
  ASSERT_NE(failure_of(t.result), nullptr);
  EXPECT_EQ(failure_of(t.result)->code, LockError::kIo);
  EXPECT_LT(t.elapsed, 1000ms);
  EXPECT_FALSE(fs::exists(dir / "device.lock"));
  EXPECT_EQ(lock_test::mode_of(dir), 0777u);
}

}  // namespace
