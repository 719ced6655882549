// A second process for the lock and marker tests.
//   hold <dir>                 take the lock, print "held", keep it until stdin closes, then end normally
//   cycles <dir> <counter> <n> n times: take the lock, add one to the number in <counter>, release
//   mark <dir> <n>             n times: take the lock, raise the marker, release
// Exits 0 on success, 2 when a lock could not be taken, 1 on bad use.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "shared_signin/signin_dir.hpp"

namespace {

constexpr std::chrono::milliseconds kLongWait{60'000};

bool hold(const char* dir) {
  auto result = signin::acquire_device_lock(dir, std::chrono::milliseconds(3000));
  if (!std::holds_alternative<signin::DeviceLock>(result)) return false;
  std::printf("held\n");
  std::fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
  return true;  // the guard ends here and removes the file
}

bool cycles(const char* dir, const char* counter, int n) {
  for (int i = 0; i < n; ++i) {
    auto result = signin::acquire_device_lock(dir, kLongWait);
    if (!std::holds_alternative<signin::DeviceLock>(result)) return false;
    long value = 0;
    {
      std::ifstream in(counter);
      in >> value;
    }
    std::ofstream(counter, std::ios::trunc) << value + 1 << '\n';
  }
  return true;
}

bool mark(const char* dir, int n) {
  for (int i = 0; i < n; ++i) {
    auto result = signin::acquire_device_lock(dir, kLongWait);
    if (!std::holds_alternative<signin::DeviceLock>(result)) return false;
    signin::write_signed_out_at(dir);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  bool ok;
  if (mode == "hold" && argc == 3) ok = hold(argv[2]);
  else if (mode == "cycles" && argc == 5) ok = cycles(argv[2], argv[3], std::atoi(argv[4]));
  else if (mode == "mark" && argc == 4) ok = mark(argv[2], std::atoi(argv[3]));
  else return 1;
  return ok ? 0 : 2;
}
