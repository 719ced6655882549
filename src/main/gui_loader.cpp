/*
 * Locates the windowed shell's library relative to the running executable, loads it with dlopen
 * and passes control to its entry point. The directory comes from /proc/self/exe, so the working
 * directory and argv play no part. A failed step ends the process in fatal, so later steps can
 * rely on earlier results.
 */
#include "gui_loader.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui/gui_entry.h"

namespace vandik {
namespace {

constexpr const char* kLibraryName = "libvandik-teralune-gui.so";

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "vandik-teralune: %s\n", message.c_str());
  std::exit(1);
}

std::string own_directory() {
  std::vector<char> buffer(4096);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  // readlink cuts long paths silently, so a result that fills all 4095 bytes counts as truncated.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size() - 1) {
    fatal(std::string("cannot find the program's own path: ") + std::strerror(errno));
  }
  std::string path(buffer.data(), static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

int run_windowed_shell(const std::string& display_name, const std::string& start_address) {
  const std::string dir = own_directory();
  // Installed layout first, then the build tree, where the library lies beside the program.
  const std::array<std::string, 2> candidates{dir + "/../lib/vandik-teralune/" + kLibraryName,
                                               dir + "/" + kLibraryName};
  void* library = nullptr;
  std::string failures;
  for (const std::string& path : candidates) {
    // An absent candidate is skipped without a note; one that exists but does not load adds its
    // reason to the final message.
    if (access(path.c_str(), F_OK) != 0) continue;
    // RTLD_NOW makes unresolved function symbols fail here rather than in the middle of a run.
    library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) break;
    const char* why = dlerror();
    failures += std::string("; ") + (why != nullptr ? why : path.c_str());
  }
  if (library == nullptr) {
    fatal(std::string("cannot load the windowed shell ") + kLibraryName + " from " + candidates[0] + " or " +
          candidates[1] + failures);
  }
  auto run = reinterpret_cast<VandikGuiRun>(dlsym(library, VANDIK_GUI_RUN_SYMBOL));
  if (run == nullptr) fatal(std::string("the windowed shell library has no entry point ") + VANDIK_GUI_RUN_SYMBOL);
  // The struct only borrows both strings, so they must stay alive while run uses them.
  const VandikGuiStart start{VANDIK_GUI_ABI, display_name.c_str(), start_address.c_str()};
  return run(&start);
}

}  // namespace vandik
