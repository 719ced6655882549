#pragma once
// The one self-update download of the process, shared by the update commands.

#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "commands/unique_fd.hpp"

namespace vandik {

struct UpdateDownload {
  std::string path;  // directory path + "/" + name, as answered to the page
  std::uint64_t total = 0;  // 0: unknown
  std::uint64_t received = 0;
  // The checked download directory, held open so that every later step works inside the very
  // directory that was judged safe; shared by copies taken for install.
  std::shared_ptr<const UniqueFd> directory;
  std::string name;  // the clean file name inside `directory`
  // The file begin created (device, inode): install starts that file and no other.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// Registered once by setup as application state; empty until a download begins.
struct UpdateSlot {
  std::mutex mutex;
  std::optional<UpdateDownload> download;  // guarded by mutex
  bool poisoned = false;                   // guarded by mutex
};

// Holds the slot's lock. A throw while it is held leaves the slot poisoned: the download may be
// half changed.
class UpdateSlotLock {
 public:
  explicit UpdateSlotLock(UpdateSlot& slot) : slot_(slot), lock_(slot.mutex), unwinding_(std::uncaught_exceptions()) {}
  ~UpdateSlotLock() {
    if (std::uncaught_exceptions() > unwinding_) slot_.poisoned = true;
  }
  UpdateSlotLock(const UpdateSlotLock&) = delete;
  UpdateSlotLock& operator=(const UpdateSlotLock&) = delete;

  bool poisoned() const { return slot_.poisoned; }
  std::optional<UpdateDownload>& download() { return slot_.download; }

 private:
  UpdateSlot& slot_;
  std::lock_guard<std::mutex> lock_;
  int unwinding_;
};

}  // namespace vandik
