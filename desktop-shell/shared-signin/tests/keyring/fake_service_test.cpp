// The keyring item against a Secret Service that misbehaves (fake_secret_service.cpp, on the sandbox's
// private bus in place of gnome-keyring): prompts that never complete and a plain session only.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shared_signin/store.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kValidRecord =
    R"({"v":1,"user_id":"u-7","refresh_token":"refresh.Token-0123456789/+=~_","updated_at":1})";
constexpr std::chrono::milliseconds kLimit{1500};

// The fake, started for one case and ended with it.
class FakeService {
 public:
  explicit FakeService(std::vector<std::string> flags) {
    log_ = std::string(std::getenv("SANDBOX_DIR")) + "/fake-" + std::to_string(getpid()) + ".log";
    std::ofstream(log_).close();
    std::vector<std::string> args{SIGNIN_FAKE_SECRET_SERVICE, "--log", log_};
    args.insert(args.end(), flags.begin(), flags.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char ready[6] = {};
    ready_ = read(out[0], ready, 6) == 6 && std::string(ready, 6) == "ready\n";
    close(out[0]);
  }
  ~FakeService() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return ready_; }
  // The calls it received, one "Interface.Method" each.
  std::vector<std::string> calls() const {
    std::ifstream in(log_);
    std::vector<std::string> out;
    std::string method, path;
    while (in >> method >> path) out.push_back(method);
    return out;
  }
  bool received(const std::string& call) const {
    for (const auto& c : calls()) {
      if (c == call) return true;
    }
    return false;
  }
  // A call that was sent is logged by the service a moment later.
  bool receives(const std::string& call) const {
    const auto end = Clock::now() + 2s;
    while (!received(call)) {
      if (Clock::now() > end) return false;
      usleep(20'000);
    }
    return true;
  }

 private:
  std::string log_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

signin::KeyringErrorCode code_of(const signin::KeyringStatus& s) { return std::get<signin::KeyringError>(s).code; }

TEST(FakeService, ADeletePromptThatNeverCompletesEndsAtTheLimit) {
  FakeService service({"--secret", kValidRecord});
  ASSERT_TRUE(service.ready());
  const auto start = Clock::now();
  auto deleted = signin::delete_shared_record(signin::keyring_names(), kLimit);
  const auto took = Clock::now() - start;
  ASSERT_TRUE(std::holds_alternative<signin::KeyringError>(deleted));
  EXPECT_EQ(code_of(deleted), signin::KeyringErrorCode::kTimedOut);
  EXPECT_GE(took, kLimit);
  EXPECT_LT(took, kLimit + 1s);
  // The prompt is dismissed when the limit comes.
  EXPECT_TRUE(service.receives("Prompt.Dismiss"));
  const auto calls = service.calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"Item.Delete", "Prompt.Prompt", "Prompt.Dismiss"}));
}

TEST(FakeService, AnUnlockPromptThatNeverCompletesEndsAtTheLimit) {
  FakeService service({"--secret", kValidRecord, "--locked"});
  ASSERT_TRUE(service.ready());
  const auto start = Clock::now();
  auto loaded = signin::load_shared_record(signin::keyring_names(), kLimit);
  const auto took = Clock::now() - start;
  ASSERT_TRUE(std::holds_alternative<signin::KeyringError>(loaded));
  EXPECT_EQ(std::get<signin::KeyringError>(loaded).code, signin::KeyringErrorCode::kTimedOut);
  EXPECT_GE(took, kLimit);
  EXPECT_LT(took, kLimit + 1s);
  EXPECT_TRUE(service.receives("Prompt.Dismiss"));
  // The next operation, on a fresh connection, is not held up by the one given up on.
  const auto again = Clock::now();
  EXPECT_TRUE(std::holds_alternative<signin::KeyringError>(signin::load_shared_record(signin::keyring_names(), kLimit)));
  EXPECT_LT(Clock::now() - again, kLimit + 1s);
}

// A plain session would carry the record in clear on the bus: no secret is read or written through it.
TEST(FakeService, APlainSessionMovesNoSecret) {
  FakeService service({"--secret", kValidRecord});
  ASSERT_TRUE(service.ready());
  auto loaded = signin::load_shared_record(signin::keyring_names(), kLimit);
  ASSERT_TRUE(std::holds_alternative<signin::KeyringError>(loaded));
  EXPECT_EQ(std::get<signin::KeyringError>(loaded).code, signin::KeyringErrorCode::kFailed);
  auto stored = signin::store_shared_record(signin::keyring_names(), signin::Secret(kValidRecord), kLimit);
  ASSERT_TRUE(std::holds_alternative<signin::KeyringError>(stored));
  EXPECT_EQ(code_of(stored), signin::KeyringErrorCode::kFailed);
  EXPECT_TRUE(service.received("Service.OpenSession"));
  for (const char* call : {"Service.GetSecrets", "Item.GetSecret", "Item.SetSecret", "Service.ReadAlias"}) {
    EXPECT_FALSE(service.received(call)) << call;
  }
}

}  // namespace
