#pragma once
// Opening the sign-in directory only when it is safe to put the lock and marker in it.
// Internal to the library.

#include <filesystem>
#include <string>
#include <variant>

namespace signin {

// An open file descriptor that is closed when it ends.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&&) = delete;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  // Hands the descriptor over to the caller, who closes it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

struct DirRefusal {
  std::string message;
};

// Opens `dir` as a directory that is not a symbolic link, belongs to the current user and that no one
// else may write to. With `create`, a missing directory is made (its parents with the default mode, it
// with 0700); only a directory made here has its mode set, to 0700. Blocking file-system calls; any thread.
std::variant<UniqueFd, DirRefusal> open_owned_dir(const std::filesystem::path& dir, bool create = false);

// The system's text for an errno value.
std::string system_message(int error);

}  // namespace signin
