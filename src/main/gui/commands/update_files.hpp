#pragma once
// The self-update's files: a download directory that only our user can change, and the one file
// in it that is written, checked and started. No GTK; plain system calls.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "../update_slot.hpp"
#include "shell/result.hpp"
#include "unique_fd.hpp"

namespace vandik {

inline constexpr const char* kUpdateDirectoryName = "vandik-update";

// The base of the download directory: TMPDIR when set and not empty, else /tmp. Any thread.
std::string update_base_directory();

struct DownloadDirectory {
  std::shared_ptr<const UniqueFd> fd;
  std::string path;  // the base as resolved, then "/vandik-update"
};

// Opens `base`/vandik-update, creating it with mode 0700 when missing (never `base` itself).
// Refused with "update directory D is not safe: ..." when `base` cannot be opened, when a
// directory on the way to it could be changed by another user, or when the directory is a
// symbolic link, not a directory, not ours, or writable by its group or others. Other failures
// give the system's error text. Any thread; blocks on the file system.
shell::Result<DownloadDirectory, std::string> open_download_directory(const std::string& base);

// Which file a download is: its device and inode.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// Creates `name` in `directory` (mode 0600), or empties the file already there, never through
// a symbolic link; the system's error text on failure. Any thread.
shell::Result<FileId, std::string> create_download_file(const UniqueFd& directory, const std::string& name);

// Appends all of `data` to the existing file `name` in `directory`, never through a symbolic
// link; the system's error text on failure. Any thread.
shell::Result<shell::Done, std::string> append_download(const UniqueFd& directory, const std::string& name,
                                                       const std::uint8_t* data, std::size_t size);

enum class InstallerFault {
  kIncomplete,    // missing, a link, another file, empty, not `received` bytes, or no longer at `path`
  kSizeMismatch,  // the total announced at begin is known and is not what was received
};

// "incomplete download" / "size mismatch".
const char* error_text(InstallerFault fault);

// Opens the download read-only without following links and checks the very file opened: the
// file begin created, of exactly `received` bytes, not empty, equal to a known total, and the
// file that `path` names. Any thread.
shell::Result<UniqueFd, InstallerFault> open_checked_installer(const UpdateDownload& download);

}  // namespace vandik
