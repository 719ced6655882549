#pragma once
// The one self-update download of the process, shared by the update commands.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace vandik {

struct UpdateDownload {
  std::string path;
  std::uint64_t total = 0;  // 0: unknown
  std::uint64_t received = 0;
};

// Registered once by setup as application state; empty until a download begins.
struct UpdateSlot {
  std::mutex mutex;
  std::optional<UpdateDownload> download;  // guarded by mutex
};

}  // namespace vandik
