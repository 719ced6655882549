// Without any session bus (no address, no display): every keyring operation fails at once with an error
// text, and sign-out everywhere reports no-vault with nothing changed.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <variant>

#include "shared_signin/context.hpp"
#include "shared_signin/signin_dir.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Each case runs in a process of its own (CTest), so the bus that the first call meets is the one set here.
class NoBus : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "signin-nobus.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    fs::create_directories(base_ / "run");
    fs::permissions(base_ / "run", fs::perms::owner_all);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // GDBus would also try $XDG_RUNTIME_DIR/bus.
    setenv("XDG_RUNTIME_DIR", (base_ / "run").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }
  fs::path base_;
};

bool is_error(const signin::KeyringStatus& s) { return std::holds_alternative<signin::KeyringError>(s); }
std::string message(const signin::KeyringStatus& s) { return std::get<signin::KeyringError>(s).message; }

TEST_F(NoBus, EveryOperationReturnsAnErrorText) {
  const auto names = signin::keyring_names();
  const auto start = Clock::now();
  auto entry = signin::open_keyring_entry(names);
  ASSERT_TRUE(std::holds_alternative<signin::KeyringError>(entry));
  EXPECT_FALSE(std::get<signin::KeyringError>(entry).message.empty());
  auto stored = signin::store_shared_record(names, signin::Secret("secret-record-text"));
  ASSERT_TRUE(is_error(stored));
  EXPECT_EQ(message(stored).find("secret-record-text"), std::string::npos);
  EXPECT_TRUE(is_error(signin::delete_shared_record(names)));
  auto loaded = signin::load_shared_record(names);
  ASSERT_TRUE(std::holds_alternative<signin::KeyringError>(loaded));
  EXPECT_FALSE(std::get<signin::KeyringError>(loaded).message.empty());
  // Well inside the limit of a single call: libsecret fails at once without a bus.
  EXPECT_LT(Clock::now() - start, signin::kKeyringTimeLimit);
}

TEST_F(NoBus, SignOutIsNoVaultAndChangesNothing) {
  const fs::path dir = base_ / "dir";
  fs::create_directories(dir);
  std::ofstream(dir / "signed-out-at") << "42\n";
  signin::SigninContext ctx{signin::keyring_names(), dir, signin::kLockWait,
                            signin::SigninHttpClient::for_testing("https://127.0.0.1:1", "", signin::NetLimits{})};
  auto result = signin::sign_out_everywhere(ctx);
  ASSERT_TRUE(std::holds_alternative<signin::SigninStatus>(result));
  EXPECT_EQ(std::get<signin::SigninStatus>(result).word(), "no-vault");
  EXPECT_EQ(signin::read_signed_out_at(dir), 42);
  EXPECT_FALSE(fs::exists(dir / "device.lock"));
}

// A bus that accepts the connection and never says a word: the limit ends the call.
TEST_F(NoBus, SilentBusEndsAtTheLimit) {
  const fs::path socket_path = base_ / "silent-bus";
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket_path.string()).c_str(), 1);
  constexpr std::chrono::milliseconds kLimit{800};
  const auto start = Clock::now();
  auto loaded = signin::load_shared_record(signin::keyring_names(), kLimit);
  const auto took = Clock::now() - start;
  ASSERT_TRUE(std::holds_alternative<signin::KeyringError>(loaded));
  EXPECT_EQ(std::get<signin::KeyringError>(loaded).code, signin::KeyringErrorCode::kTimedOut);
  EXPECT_GE(took, kLimit);
  EXPECT_LT(took, kLimit + 3s);
  close(listener);
}

}  // namespace
