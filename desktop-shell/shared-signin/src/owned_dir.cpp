#include "owned_dir.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace signin {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) close(fd_);
}

std::string system_message(int error) { return std::system_category().message(error); }

std::variant<UniqueFd, DirRefusal> open_owned_dir(const std::filesystem::path& dir, bool create) {
  // A trailing slash makes open() follow a final symbolic link even with O_NOFOLLOW.
  std::string name = dir.native();
  while (name.size() > 1 && name.back() == '/') name.pop_back();

  bool created = false;
  if (create) {
    const std::filesystem::path parent = std::filesystem::path(name).parent_path();
    std::error_code ec;
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (ec) return DirRefusal{ec.message()};
    if (mkdir(name.c_str(), 0700) == 0) created = true;
    else if (errno != EEXIST) return DirRefusal{system_message(errno)};
  }

  // The directory's name is predictable and may sit in a shared /tmp: another user could have made
  // it first, or put a link there, to plant a marker or capture the lock. Such a directory is not ours.
  const int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP) return DirRefusal{"sign-in directory is a symbolic link"};
    return DirRefusal{system_message(error)};
  }
  UniqueFd owned(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0) return DirRefusal{system_message(errno)};
  if (st.st_uid != geteuid()) return DirRefusal{"sign-in directory belongs to another user"};
  if (created) {
    fchmod(fd, 0700);  // against an odd umask; best effort
  } else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    // Others could plant a marker or take the lock there. Not narrowed: it may be a shared directory
    // such as /tmp, which is not ours to change.
    return DirRefusal{"sign-in directory is writable by other users"};
  }
  return owned;
}

}  // namespace signin
