/*
 * Checks how the shared sign-in directory is derived from environment variables. Each test builds
 * a ScopedEnv first, then calls shared_signin_dir and compares the native text, and the old
 * environment returns when the scope ends. The expected name ends in a hash of HOME, which one
 * test recomputes independently. The environment belongs to the whole process, so these tests must
 * not run in parallel threads.
 */
#include "shared_signin/signin_dir.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace {

// ScopedEnv handles just these names: a variable missing here is neither set, cleared nor
// restored, even if a test passes it in.
const char* const kVariables[] = {"VANDIK_SIGNIN_DIR", "XDG_RUNTIME_DIR", "TMPDIR", "HOME"};

// Sets exactly the given variables (absent ones are unset) and puts the old values back afterwards.
class ScopedEnv {
 public:
  explicit ScopedEnv(const std::map<std::string, std::string>& values) {
    for (const char* name : kVariables) {
      const char* old = std::getenv(name);
      // Copies the text, because the pointer from getenv may become invalid once the variable is
      // changed. An empty optional records "was unset", which differs from set but empty.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      const auto it = values.find(name);
      if (it == values.end()) unsetenv(name);
      else setenv(name, it->second.c_str(), 1);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

struct DirCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::string expected;
};

class SharedSigninDirTest : public testing::TestWithParam<DirCase> {};

TEST_P(SharedSigninDirTest, FollowsTheRule) {
  ScopedEnv env(GetParam().env);
  // Comparing native text is stricter than comparing paths: "/r//x" and "/r/x" are equal as paths,
  // but the trailing-slash row must not produce a double slash.
  EXPECT_EQ(signin::shared_signin_dir().native(), GetParam().expected);
}

// The first non-empty choice wins: the explicit directory, taken as it is without a hash, then
// XDG_RUNTIME_DIR, TMPDIR and /tmp. An unset, empty or non-UTF-8 HOME gives 84222325, the hash of
// no bytes at all, which is the low half of the 64-bit starting value.
INSTANTIATE_TEST_SUITE_P(
    Environments, SharedSigninDirTest,
    testing::Values(
        DirCase{"runtime_dir_and_home", {{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"HOME", "/home/alice"}},
                "/run/user/1000/vandik-signin-13a54afa"},
        DirCase{"explicit_dir_used_unchanged",
                {{"VANDIK_SIGNIN_DIR", "rel/dir/"}, {"XDG_RUNTIME_DIR", "/run/user/1"}, {"HOME", "/home/alice"}},
                "rel/dir/"},
        DirCase{"explicit_dir_not_utf8", {{"VANDIK_SIGNIN_DIR", "/x/\xff"}}, "/x/\xff"},
        DirCase{"empty_explicit_dir_ignored",
                {{"VANDIK_SIGNIN_DIR", ""}, {"XDG_RUNTIME_DIR", "/run/user/1"}, {"HOME", "/home/alice"}},
                "/run/user/1/vandik-signin-13a54afa"},
        DirCase{"no_runtime_dir_uses_tmpdir", {{"TMPDIR", "/var/tmp"}, {"HOME", "/home/alice"}},
                "/var/tmp/vandik-signin-13a54afa"},
        DirCase{"empty_runtime_dir_uses_tmpdir", {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", "/var/tmp"}, {"HOME", "/home/alice"}},
                "/var/tmp/vandik-signin-13a54afa"},
        DirCase{"no_tmpdir_uses_tmp", {{"HOME", "/home/alice"}}, "/tmp/vandik-signin-13a54afa"},
        DirCase{"home_unset", {{"XDG_RUNTIME_DIR", "/r"}}, "/r/vandik-signin-84222325"},
        DirCase{"home_empty", {{"XDG_RUNTIME_DIR", "/r"}, {"HOME", ""}}, "/r/vandik-signin-84222325"},
        DirCase{"home_not_utf8", {{"XDG_RUNTIME_DIR", "/r"}, {"HOME", "/home/\xff"}}, "/r/vandik-signin-84222325"},
        DirCase{"runtime_dir_trailing_slash", {{"XDG_RUNTIME_DIR", "/r/"}, {"HOME", "/home/alice"}},
                "/r/vandik-signin-13a54afa"}),
    [](const auto& info) { return std::string(info.param.name); });

// The name's hash is the low half of the 64-bit FNV-1a hash, computed here the long way.
std::string low_half_of_fnv1a_64(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  // The bytes must be unsigned: a negative char would be sign-extended and flip the upper bits of
  // `h`, which the "/home/\xc3\xa9" case would expose.
  for (unsigned char b : bytes) h = (h ^ b) * 0x100000001b3ull;
  // Eight hex digits, zero-padded, and the terminating NUL.
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(h & 0xffffffffu));
  return text;
}

TEST(SharedSigninDir, HashIsTheLowHalfOf64BitFnv1a) {
  for (const char* home : {"a", "/home/alice", "/home/\xc3\xa9", "/root", "/home/a b/c"}) {
    ScopedEnv env({{"XDG_RUNTIME_DIR", "/r"}, {"HOME", home}});
    EXPECT_EQ(signin::shared_signin_dir().native(), "/r/vandik-signin-" + low_half_of_fnv1a_64(home)) << home;
  }
}

TEST(SharedSigninDir, DifferentHomesGiveDifferentNames) {
  std::string a;
  std::string b;
  {
    ScopedEnv env({{"XDG_RUNTIME_DIR", "/r"}, {"HOME", "/home/alice"}});
    a = signin::shared_signin_dir().native();
  }
  {
    ScopedEnv env({{"XDG_RUNTIME_DIR", "/r"}, {"HOME", "/home/bob"}});
    b = signin::shared_signin_dir().native();
  }
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind("/r/vandik-signin-", 0), 0u);
  EXPECT_EQ(b.rfind("/r/vandik-signin-", 0), 0u);
}

TEST(SharedSigninDir, IsComputedAnewAtEachCall) {
  ScopedEnv env({{"XDG_RUNTIME_DIR", "/r1"}, {"HOME", "/home/alice"}});
  EXPECT_EQ(signin::shared_signin_dir().native(), "/r1/vandik-signin-13a54afa");
  // ScopedEnv has saved this variable already, so its destructor undoes this direct change too.
  setenv("XDG_RUNTIME_DIR", "/r2", 1);
  EXPECT_EQ(signin::shared_signin_dir().native(), "/r2/vandik-signin-13a54afa");
}

}  // namespace
