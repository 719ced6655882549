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
#include "shared_signin/text.hpp"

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

std::int64_t read_marker_at(int dir_fd) {
  const int fd = openat(dir_fd, kMarkerName, O_RDONLY | kOpenFlags);
  if (fd < 0) return 0;
  UniqueFd file(fd);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  std::string text;
  char buffer[512];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 0;
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (!is_valid_utf8(text)) return 0;
  return parse_marker(trim_white_space(text));
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void write_marker(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);  // a failure shows in the open below

  auto opened = open_owned_dir(dir);
  if (!std::holds_alternative<UniqueFd>(opened)) return;
  const int dir_fd = std::get<UniqueFd>(opened).get();

  const std::int64_t current = read_marker_at(dir_fd);
  const std::int64_t now = now_unix_ms();
  // Every write raises the marker, even past a clock that runs behind; at the top of the range it stays.
  const std::int64_t next =
      current == std::numeric_limits<std::int64_t>::max() ? current : std::max(now, current + 1);

  const int fd = openat(dir_fd, kMarkerName, O_WRONLY | O_CREAT | O_TRUNC | kOpenFlags, 0666);
  if (fd < 0) return;
  UniqueFd file(fd);
  write_all(fd, std::to_string(next) + "\n");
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

void write_signed_out_at(const std::filesystem::path& dir) {
  try {
    write_marker(dir);
  } catch (...) {
    // The marker is best effort; its failures are not reported.
  }
}

}  // namespace signin
