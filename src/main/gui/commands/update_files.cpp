#include "update_files.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>

namespace vandik {
namespace {

using DirectoryResult = shell::Result<DownloadDirectory, std::string>;
using DoneResult = shell::Result<shell::Done, std::string>;

std::string os_error_text(int error) { return std::system_category().message(error); }

DirectoryResult not_safe(const std::string& directory, const std::string& why) {
  return DirectoryResult::fail("update directory " + directory + " is not safe: " + why);
}

std::string octal_mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Why another user could replace or rename what lies in `info`'s directory, or nothing. A
// directory that others may write is still safe when it is sticky (as /tmp): then only an
// entry's owner may rename or remove it.
std::optional<std::string> ancestor_fault(const std::string& path, const struct stat& info) {
  if (info.st_uid != 0 && info.st_uid != geteuid()) {
    return path + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) {
    return path + " is writable by others (mode " + octal_mode(info.st_mode) + ")";
  }
  return std::nullopt;
}

// The path of the open directory `fd` as the kernel knows it, with every directory from the
// root down checked: the download's path is handed to other programs, so nobody else may be
// able to change what it names.
shell::Result<std::string, std::string> checked_base_path(int fd) {
  using R = shell::Result<std::string, std::string>;
  std::string resolved(PATH_MAX, '\0');
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), resolved.data(), resolved.size());
  if (length < 0) return R::fail(os_error_text(errno));
  if (static_cast<std::size_t>(length) >= resolved.size()) return R::fail(os_error_text(ENAMETOOLONG));
  resolved.resize(static_cast<std::size_t>(length));
  if (resolved.empty() || resolved[0] != '/') return R::fail("the temporary directory has no path");
  struct stat opened {};
  if (fstat(fd, &opened) != 0) return R::fail(os_error_text(errno));
  std::size_t end = 0;
  for (;;) {
    const std::string prefix = end == 0 ? std::string("/") : resolved.substr(0, end);
    struct stat info {};
    if (lstat(prefix.c_str(), &info) != 0) return R::fail(prefix + ": " + os_error_text(errno));
    if (!S_ISDIR(info.st_mode)) return R::fail(prefix + " is not a directory");
    if (auto fault = ancestor_fault(prefix, info)) return R::fail(*fault);
    if (end == resolved.size()) {
      if (info.st_dev != opened.st_dev || info.st_ino != opened.st_ino) {
        return R::fail(prefix + " was replaced while it was checked");
      }
      break;
    }
    end = resolved.find('/', end + 1);
    if (end == std::string::npos) end = resolved.size();
  }
  return R::ok(resolved == "/" ? std::string() : resolved);
}

// Why the download directory itself is unfit, or nothing.
std::optional<std::string> directory_fault(const struct stat& info) {
  if (S_ISLNK(info.st_mode)) return std::string("it is a symbolic link");
  if (!S_ISDIR(info.st_mode)) return std::string("it is not a directory");
  if (info.st_uid != geteuid()) return "it belongs to another user (uid " + std::to_string(info.st_uid) + ")";
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return "it is writable by its group or others (mode " + octal_mode(info.st_mode) + ")";
  }
  return std::nullopt;
}

// Opens `name` in `directory` without following a link; O_NONBLOCK keeps a FIFO put there from
// holding up the main thread, and changes nothing for a regular file.
int open_in(const UniqueFd& directory, const std::string& name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = openat(directory.get(), name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

DoneResult regular_or_error(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return DoneResult::fail(os_error_text(errno));
  if (!S_ISREG(info.st_mode)) return DoneResult::fail(os_error_text(S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
  return DoneResult::ok(shell::Done{});
}

}  // namespace

std::string update_base_directory() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != '\0') return tmpdir;
  return "/tmp";
}

DirectoryResult open_download_directory(const std::string& base) {
  std::string directory = base;
  if (directory.empty() || directory.back() != '/') directory += '/';
  directory += kUpdateDirectoryName;

  // The base is the user's own choice: it may be a link, but it must already exist.
  UniqueFd base_fd(open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!base_fd) return not_safe(directory, base + " cannot be opened: " + os_error_text(errno));
  auto resolved = checked_base_path(base_fd.get());
  if (!resolved) return not_safe(directory, resolved.error());
  directory = resolved.value() + "/" + kUpdateDirectoryName;

  if (mkdirat(base_fd.get(), kUpdateDirectoryName, 0700) != 0 && errno != EEXIST) {
    return DirectoryResult::fail(os_error_text(errno));
  }
  struct stat named {};
  if (fstatat(base_fd.get(), kUpdateDirectoryName, &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return DirectoryResult::fail(os_error_text(errno));
  }
  if (auto fault = directory_fault(named)) return not_safe(directory, *fault);
  // The checks that count are made on the directory actually opened.
  UniqueFd fd(openat(base_fd.get(), kUpdateDirectoryName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return DirectoryResult::fail(os_error_text(errno));
  struct stat opened {};
  if (fstat(fd.get(), &opened) != 0) return DirectoryResult::fail(os_error_text(errno));
  if (auto fault = directory_fault(opened)) return not_safe(directory, *fault);
  return DirectoryResult::ok(DownloadDirectory{std::make_shared<const UniqueFd>(std::move(fd)), std::move(directory)});
}

shell::Result<FileId, std::string> create_download_file(const UniqueFd& directory, const std::string& name) {
  using R = shell::Result<FileId, std::string>;
  UniqueFd fd(open_in(directory, name, O_WRONLY | O_CREAT | O_TRUNC, 0600));
  if (!fd) return R::fail(os_error_text(errno));
  if (auto regular = regular_or_error(fd.get()); !regular) return R::fail(regular.error());
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return R::fail(os_error_text(errno));
  return R::ok(FileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)});
}

DoneResult append_download(const UniqueFd& directory, const std::string& name, const std::uint8_t* data,
                           std::size_t size) {
  UniqueFd fd(open_in(directory, name, O_WRONLY | O_APPEND));
  if (!fd) return DoneResult::fail(os_error_text(errno));
  if (auto regular = regular_or_error(fd.get()); !regular) return regular;
  while (size > 0) {
    const ssize_t wrote = write(fd.get(), data, size);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return DoneResult::fail(os_error_text(errno));
    }
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return DoneResult::ok(shell::Done{});
}

const char* error_text(InstallerFault fault) {
  switch (fault) {
    case InstallerFault::kIncomplete:
      return "incomplete download";
    case InstallerFault::kSizeMismatch:
      return "size mismatch";
  }
  return "incomplete download";
}

shell::Result<UniqueFd, InstallerFault> open_checked_installer(const UpdateDownload& download) {
  using R = shell::Result<UniqueFd, InstallerFault>;
  if (!download.directory) return R::fail(InstallerFault::kIncomplete);
  UniqueFd fd(open_in(*download.directory, download.name, O_RDONLY));
  if (!fd) return R::fail(InstallerFault::kIncomplete);
  struct stat opened {};
  if (fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_size <= 0 ||
      static_cast<std::uint64_t>(opened.st_size) != download.received ||
      static_cast<std::uint64_t>(opened.st_dev) != download.device ||
      static_cast<std::uint64_t>(opened.st_ino) != download.inode) {
    return R::fail(InstallerFault::kIncomplete);
  }
  if (download.total != 0 && download.total != download.received) return R::fail(InstallerFault::kSizeMismatch);
  // The installer is started by its path: that path must name the file just checked.
  struct stat named {};
  if (lstat(download.path.c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
    return R::fail(InstallerFault::kIncomplete);
  }
  return R::ok(std::move(fd));
}

}  // namespace vandik
