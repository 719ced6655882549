#include "shared_signin/signin_dir.hpp"

#include <cstdio>
#include <cstdlib>

#include "vandik_base/text.hpp"

namespace signin {

namespace {

// The low 32 bits of the 64-bit FNV-1a parameters (not the 32-bit FNV-1a): the other shells use these.
constexpr std::uint32_t kHashStart = 0x84222325u;
constexpr std::uint32_t kHashMultiplier = 0x1b3u;

const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? value : nullptr;
}

}  // namespace

std::filesystem::path shared_signin_dir() {
  if (const char* explicit_dir = non_empty_env("VANDIK_SIGNIN_DIR")) return std::filesystem::path(explicit_dir);

  std::filesystem::path base;
  if (const char* runtime = non_empty_env("XDG_RUNTIME_DIR")) {
    base = runtime;
  } else if (const char* tmp = std::getenv("TMPDIR")) {
    base = tmp;  // used as it stands, even when empty, as the other shells do
  } else {
    base = "/tmp";
  }

  std::uint32_t h = kHashStart;
  const char* home = std::getenv("HOME");
  if (home != nullptr && base::is_valid_utf8(home)) {
    for (const char* p = home; *p != '\0'; ++p) {
      h = (h ^ static_cast<unsigned char>(*p)) * kHashMultiplier;
    }
  }
  char name[32];
  std::snprintf(name, sizeof name, "vandik-signin-%08x", static_cast<unsigned>(h));
  return base / name;
}

}  // namespace signin
