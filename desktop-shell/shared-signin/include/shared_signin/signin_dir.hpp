#pragma once
// The per-user sign-in directory, the device lock and the signed-out marker.
// Names, modes and timings are a contract with the other shells of the family.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace signin {

// VANDIK_SIGNIN_DIR, else $XDG_RUNTIME_DIR (or the temporary directory)/vandik-signin-<hash of HOME>.
// Computed anew at each call; reads the environment.
std::filesystem::path shared_signin_dir();

enum class LockError { kBusy, kIo };
struct LockFailure {
  LockError code;
  std::string message;  // the system's text for kIo
};

// The guard of a held device.lock; ending it releases the lock. It keeps the sign-in directory open as it
// was checked at acquire, so that release and the marker writer work in that directory even if its path
// is changed meanwhile.
class DeviceLock {
 public:
  DeviceLock(DeviceLock&& other) noexcept
      : path_(std::move(other.path_)), held_(other.held_), dir_fd_(other.dir_fd_), device_(other.device_),
        inode_(other.inode_) {
    other.held_ = false;
    other.dir_fd_ = -1;
  }
  DeviceLock& operator=(DeviceLock&&) = delete;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  ~DeviceLock();

  const std::filesystem::path& path() const { return path_; }
  bool held() const { return held_; }
  // The sign-in directory's descriptor while held, else -1. Owned by the guard.
  int dir_fd() const { return dir_fd_; }

 private:
  friend std::variant<DeviceLock, LockFailure> acquire_device_lock(const std::filesystem::path&,
                                                                          std::chrono::milliseconds);
  friend void release_device_lock(DeviceLock& lock);
  DeviceLock(std::filesystem::path path, int dir_fd, std::uint64_t device, std::uint64_t inode)
      : path_(std::move(path)), held_(true), dir_fd_(dir_fd), device_(device), inode_(inode) {}
  std::filesystem::path path_;
  bool held_;
  int dir_fd_;
  std::uint64_t device_;  // of the lock file this guard created
  std::uint64_t inode_;
};

// Creates the directory (0700) when missing; refuses one that is a link, belongs to another user or that
// others may write to (its mode is left alone). Blocks up to `wait` (polling every 40 ms) on the calling
// thread. Never the main thread of a running GUI.
std::variant<DeviceLock, LockFailure> acquire_device_lock(const std::filesystem::path& dir,
                                                          std::chrono::milliseconds wait);

// Removes the lock file if still held and still the one this guard created (same file, our pid line): a
// holder that stalled past the stale age must not remove the next holder's lock. Later calls do nothing.
void release_device_lock(DeviceLock& lock);

// The signed-out marker; 0 when absent, unreadable or longer than a marker can be. Never fails.
std::int64_t read_signed_out_at(const std::filesystem::path& dir);

// Raises the marker to max(now, current + 1), through a new file renamed into place so that a reader
// never sees it part-written. False when it could not be written.
bool write_signed_out_at(const std::filesystem::path& dir);

// The same in the directory of a held lock.
bool write_signed_out_at(const DeviceLock& lock);

}  // namespace signin
