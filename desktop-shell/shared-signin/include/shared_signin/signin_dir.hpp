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

// The guard of a held device.lock; ending it releases the lock.
class DeviceLock {
 public:
  explicit DeviceLock(std::filesystem::path path) : path_(std::move(path)), held_(true) {}
  DeviceLock(DeviceLock&& other) noexcept : path_(std::move(other.path_)), held_(other.held_) { other.held_ = false; }
  DeviceLock& operator=(DeviceLock&&) = delete;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  ~DeviceLock();

  const std::filesystem::path& path() const { return path_; }
  bool held() const { return held_; }

 private:
  friend void release_device_lock(DeviceLock& lock);
  std::filesystem::path path_;
  bool held_;
};

enum class LockError { kBusy, kIo };
struct LockFailure {
  LockError code;
  std::string message;  // the system's text for kIo
};

// Blocks up to `wait` (polling every 40 ms) on the calling thread. Never the main thread of a running GUI.
std::variant<DeviceLock, LockFailure> acquire_device_lock(const std::filesystem::path& dir,
                                                          std::chrono::milliseconds wait);

// Removes the lock file if still held; later calls do nothing.
void release_device_lock(DeviceLock& lock);

// The signed-out marker; 0 when absent or unreadable. Never fails.
std::int64_t read_signed_out_at(const std::filesystem::path& dir);

// Raises the marker to max(now, current + 1); failures are ignored.
void write_signed_out_at(const std::filesystem::path& dir);

}  // namespace signin
