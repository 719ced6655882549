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

std::variant<UniqueFd, DirRefusal> open_owned_dir(const std::filesystem::path& dir) {
  // A trailing slash makes open() follow a final symbolic link even with O_NOFOLLOW.
  std::string name = dir.native();
  while (name.size() > 1 && name.back() == '/') name.pop_back();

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
  return owned;
}

}  // namespace signin
