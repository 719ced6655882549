#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <limits>
#include <string>

#include "owned_dir.hpp"
#include "shared_signin/record.hpp"
#include "shared_signin/signin_dir.hpp"
#include "vandik_base/text.hpp"

namespace signin {

namespace {

constexpr const char* kMarkerName = "signed-out-at";

// O_NONBLOCK keeps a FIFO put in the file's place from blocking the watcher; regular files ignore it.
constexpr int kOpenFlags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// An optional sign, then digits only, within 64 bits; else 0.
std::int64_t parse_marker(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (!is_digits(digits)) return 0;
  // from_chars takes a minus sign but not a plus sign.
  const std::string_view number = text.front() == '+' ? digits : text;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return 0;
  return value;
}

// A marker is a number and a line feed; other shells write nothing longer. A longer file is not a valid
// marker, and reading it whole (while the lock is held, or every 1.5 s by each watcher) could take seconds
// and gigabytes.
constexpr std::size_t kMaxMarkerBytes = 64;

std::int64_t read_marker_at(int dir_fd) {
  const int fd = openat(dir_fd, kMarkerName, O_RDONLY | kOpenFlags);
  if (fd < 0) return 0;
  UniqueFd file(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  if (st.st_size > static_cast<off_t>(kMaxMarkerBytes)) return 0;
  char buffer[kMaxMarkerBytes + 1];
  std::size_t have = 0;
  // One byte past the bound tells a file that grew since fstat.
  while (have < sizeof buffer) {
    const ssize_t n = read(fd, buffer + have, sizeof buffer - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 0;
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have > kMaxMarkerBytes) return 0;
  const std::string_view text(buffer, have);
  if (!base::is_valid_utf8(text)) return 0;
  return parse_marker(base::trim_white_space(text));
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A name of our own for the new marker until it is renamed into place.
std::string temporary_name(unsigned attempt) {
  return std::string(".") + kMarkerName + "." + std::to_string(getpid()) + "." +
         std::to_string(static_cast<unsigned long long>(now_unix_ms())) + "." + std::to_string(attempt);
}

bool write_marker_at(int dir_fd) {
  const std::int64_t current = read_marker_at(dir_fd);
  const std::int64_t now = now_unix_ms();
  // Every write raises the marker, even past a clock that runs behind; at the top of the range it stays.
  const std::int64_t next =
      current == std::numeric_limits<std::int64_t>::max() ? current : std::max(now, current + 1);
  const std::string text = std::to_string(next) + "\n";

  for (unsigned attempt = 0; attempt < 16; ++attempt) {
    const std::string name = temporary_name(attempt);
    const int fd = openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | kOpenFlags, 0666);
    if (fd < 0) {
      if (errno == EEXIST || errno == EINTR) continue;
      return false;
    }
    bool ok;
    {
      UniqueFd file(fd);
      ok = write_all(fd, text);
      ok = close(file.release()) == 0 && ok;
    }
    // Readers see the old marker or the new one, never an empty or part-written file.
    if (ok && renameat(dir_fd, name.c_str(), dir_fd, kMarkerName) == 0) return true;
    unlinkat(dir_fd, name.c_str(), 0);
    return false;
  }
  return false;
}

bool write_marker(const std::filesystem::path& dir) {
  auto opened = open_owned_dir(dir, /*create=*/true);
  if (!std::holds_alternative<UniqueFd>(opened)) return false;
  return write_marker_at(std::get<UniqueFd>(opened).get());
}

}  // namespace

std::int64_t read_signed_out_at(const std::filesystem::path& dir) {
  try {
    auto opened = open_owned_dir(dir);
    if (!std::holds_alternative<UniqueFd>(opened)) return 0;
    return read_marker_at(std::get<UniqueFd>(opened).get());
  } catch (...) {
    return 0;
  }
}

bool write_signed_out_at(const std::filesystem::path& dir) {
  try {
    return write_marker(dir);
  } catch (...) {
    return false;  // allocation failed: not written
  }
}

bool write_signed_out_at(const DeviceLock& lock) {
  if (!lock.held()) return false;
  try {
    return write_marker_at(lock.dir_fd());
  } catch (...) {
    return false;
  }
}

}  // namespace signin
