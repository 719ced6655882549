#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "owned_dir.hpp"
#include "shared_signin/signin_dir.hpp"

namespace signin {

namespace {

constexpr const char* kLockName = "device.lock";
constexpr std::int64_t kStaleAfterS = 20;  // strictly more than this is stale
constexpr std::chrono::milliseconds kPause{40};

// Judged by modification time only; a time in the future is never stale.
bool is_stale(int dir_fd) {
  struct stat st {};
  if (fstatat(dir_fd, kLockName, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  const timespec& mtime = st.st_mtim;
  if (mtime.tv_sec > now.tv_sec || (mtime.tv_sec == now.tv_sec && mtime.tv_nsec > now.tv_nsec)) return false;
  // Whole seconds first: a file time centuries away (tmpfs keeps any) overflows a count of nanoseconds.
  if (mtime.tv_sec < now.tv_sec - kStaleAfterS - 1) return true;
  const std::int64_t age_ns = static_cast<std::int64_t>(now.tv_sec - mtime.tv_sec) * 1'000'000'000 +
                              (now.tv_nsec - mtime.tv_nsec);
  return age_ns > kStaleAfterS * 1'000'000'000;
}

void write_pid_line(int fd) {
  const std::string line = std::to_string(getpid()) + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the content is informative only
    done += static_cast<std::size_t>(n);
  }
}

std::string pid_line() { return std::to_string(getpid()) + "\n"; }

// What a held lock needs: the checked directory and the identity of the file created in it.
struct Taken {
  UniqueFd dir;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

std::variant<Taken, LockFailure> acquire(const std::filesystem::path& dir, std::chrono::milliseconds wait) {
  auto opened = open_owned_dir(dir, /*create=*/true);
  if (auto* refusal = std::get_if<DirRefusal>(&opened)) return LockFailure{LockError::kIo, refusal->message};
  UniqueFd& dir_fd = std::get<UniqueFd>(opened);

  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const int fd = openat(dir_fd.get(), kLockName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      UniqueFd file(fd);
      write_pid_line(fd);
      struct stat st {};
      if (fstat(fd, &st) != 0) {
        const int error = errno;
        unlinkat(dir_fd.get(), kLockName, 0);
        return LockFailure{LockError::kIo, system_message(error)};
      }
      return Taken{std::move(dir_fd), static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    }
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EEXIST) return LockFailure{LockError::kIo, system_message(error)};

    if (is_stale(dir_fd.get())) {
      // A crashed holder's file: take it over at once. If it cannot be removed (a directory in its
      // place, say), fall through to the bounded wait rather than spinning on it.
      if (unlinkat(dir_fd.get(), kLockName, 0) == 0 || errno == ENOENT) continue;
    }
    if (std::chrono::steady_clock::now() - start >= wait) return LockFailure{LockError::kBusy, {}};
    std::this_thread::sleep_for(kPause);
  }
}

// True when the directory's device.lock is still the file this guard created, with our pid line.
bool still_ours(int dir_fd, std::uint64_t device, std::uint64_t inode) {
  const int fd = openat(dir_fd, kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  UniqueFd file(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (static_cast<std::uint64_t>(st.st_dev) != device || static_cast<std::uint64_t>(st.st_ino) != inode) return false;
  const std::string expected = pid_line();
  char buffer[32];
  std::size_t have = 0;
  while (have < sizeof buffer) {
    const ssize_t n = read(fd, buffer + have, sizeof buffer - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  return std::string_view(buffer, have) == expected;
}

}  // namespace

DeviceLock::~DeviceLock() { release_device_lock(*this); }

std::variant<DeviceLock, LockFailure> acquire_device_lock(const std::filesystem::path& dir,
                                                          std::chrono::milliseconds wait) {
  try {
    auto taken = acquire(dir, wait);
    if (auto* failure = std::get_if<LockFailure>(&taken)) return std::move(*failure);
    Taken& t = std::get<Taken>(taken);
    return DeviceLock(dir / kLockName, t.dir.release(), t.device, t.inode);
  } catch (const std::exception& e) {
    return LockFailure{LockError::kIo, e.what()};
  }
}

void release_device_lock(DeviceLock& lock) {
  if (!lock.held_) return;
  lock.held_ = false;
  // Through the directory checked at acquire: its path may now name another directory.
  if (still_ours(lock.dir_fd_, lock.device_, lock.inode_)) unlinkat(lock.dir_fd_, kLockName, 0);  // failure ignored
  close(lock.dir_fd_);
  lock.dir_fd_ = -1;
}

}  // namespace signin
