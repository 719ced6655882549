// Median microseconds of an uncontended acquire + release of the device lock, beside a bare
// exclusive create + short write + close + unlink of the same file, interleaved in one run.
//   bench_signin_lock [base directory (default: the temporary directory)] [rounds (default 5000)]

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shared_signin/signin_dir.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Sorts the caller's samples in place and takes the upper middle one, index 2500 of 5000; there
// must be at least one sample.
double median_us(std::vector<double>& samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

bool bare_pair(const std::string& file) {
  // O_EXCL makes the open fail if the file exists, so each pair has to leave the name free for the
  // next one.
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const std::string line = std::to_string(getpid()) + "\n";
  const bool wrote = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  close(fd);
  // The unlink stands first in the condition so that the file is removed even after a short write.
  return unlink(file.c_str()) == 0 && wrote;
}

bool lock_pair(const std::filesystem::path& dir) {
  auto result = signin::acquire_device_lock(dir, std::chrono::milliseconds(3000));
  // A null pointer means the result holds something other than a lock, and the pair counts as
  // failed.
  auto* lock = std::get_if<signin::DeviceLock>(&result);
  if (lock == nullptr) return false;
  signin::release_device_lock(*lock);
  return true;
}

template <typename F>
double time_us(F&& f) {
  const auto start = Clock::now();
  // Only the call itself lies between the two clock readings. A failure ends the program, so no
  // failed operation enters the samples.
  if (!f()) {
    std::fprintf(stderr, "bench_signin_lock: an operation failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path base = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5000;
  std::string pattern = (base / "bench-signin-lock-XXXXXX").native();
  // mkdtemp replaces the X characters in place, so pattern holds the real directory name from here
  // on.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path dir = pattern;
  const std::string file = (dir / "device.lock").native();

  // These 200 pairs are warm-up, and their times are thrown away.
  for (int i = 0; i < 200; ++i) {
    time_us([&] { return bare_pair(file); });
    time_us([&] { return lock_pair(dir); });
  }
  std::vector<double> bare;
  std::vector<double> lock;
  // Taking turns within one loop spreads any drift in the machine's speed over both sample lists.
  for (int i = 0; i < rounds; ++i) {
    bare.push_back(time_us([&] { return bare_pair(file); }));
    lock.push_back(time_us([&] { return lock_pair(dir); }));
  }
  const double bare_median = median_us(bare);
  const double lock_median = median_us(lock);
  std::printf("directory: %s\nrounds: %d\n", dir.c_str(), rounds);
  std::printf("bare create+write+close+unlink: median %.2f us\n", bare_median);
  std::printf("device lock acquire+release:    median %.2f us\n", lock_median);
  // For example, medians of 12 us for the lock and 8 us for the bare file print 1.50x.
  std::printf("ratio: %.2fx (goal <= 2x)\n", lock_median / bare_median);

  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
