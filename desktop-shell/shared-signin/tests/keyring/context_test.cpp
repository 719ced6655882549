// Sign-out everywhere against the real keyring, a real sign-in directory and the platform double.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>

#include "keyring_fixture.hpp"
#include "platform_double.hpp"
#include "shared_signin/context.hpp"
#include "shared_signin/record.hpp"
#include "shared_signin/signin_dir.hpp"
#include "test_support/print_row.hpp"

namespace {

using namespace std::chrono_literals;
using signin_test::Attributes;
using signin_test::PlatformDouble;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const signin::KeyringNames kNames = signin::keyring_names();
// The token has signs such as / and + but nothing that JSON must escape, so it can be spliced into
// the record and compared byte for byte with the logout body.
const std::string kToken = "refresh.Token-0123456789/+=~_";
const std::string kValidRecord = R"({"v":1,"user_id":"u-7","refresh_token":")" + kToken + R"(","updated_at":5})";

// The full attribute set of a current item. Tests that need an item without the target, or with
// one attribute more, build it from the same names.
Attributes ours() { return {{"service", kNames.service}, {"username", kNames.user}, {"target", "default"}}; }

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// rather than throws.
std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Gives each test an empty keyring for our service, a fresh temporary directory and its own
// platform double. The keyring outlives a test, so it is cleared on both sides.
class SignOut : public testing::Test {
 protected:
  void SetUp() override {
    // Matching on the service alone also removes items without a target or with extra attributes,
    // such as those left by a run that stopped early.
    signin_test::delete_items_matching({{"service", kNames.service}});
    // mkdtemp needs six trailing X characters and overwrites them in place, hence the mutable
    // string.
    std::string pattern = (fs::temp_directory_path() / "signin-dir.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    // The directory is named but not created, so tests that do not create it also check that
    // sign-out copes without one.
    dir_ = base_ / "vandik-signin-test";
  }
  void TearDown() override {
    signin_test::delete_items_matching({{"service", kNames.service}});
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }
  signin::SigninContext context(const std::string& origin, const std::string& ca) {
    // The lock wait is the library's own constant, not a shortened one, so the busy test really
    // waits for seconds.
    return signin::SigninContext{kNames, dir_, signin::kLockWait,
                                 signin::SigninHttpClient::for_testing(origin, ca, signin::NetLimits{})};
  }
  // Flattens both result kinds into one word for comparison: a status gives its word, such as
  // busy, and a bool gives true or false.
  std::string outcome(const std::variant<bool, signin::SigninStatus>& r) {
    if (auto* s = std::get_if<signin::SigninStatus>(&r)) return std::string(s->word());
    return std::get<bool>(r) ? "true" : "false";
  }
  // Nothing the operation wrote holds the token.
  void expect_no_token_in_files() {
    // The walk starts at the parent of the sign-in directory, so a stray file written beside it is
    // searched too.
    for (const auto& entry : fs::recursive_directory_iterator(base_)) {
      if (!entry.is_regular_file()) continue;
      EXPECT_EQ(read_file(entry.path()).find(kToken), std::string::npos) << entry.path();
    }
  }
  fs::path base_;
  fs::path dir_;
  PlatformDouble platform_;
};

// The outcome tells whether a valid record was removed, not whether the platform heard of it,
// which is why logout_sent is a separate column.
struct ItemCase {
  const char* name;
  std::optional<std::string> item;  // the stored text, if any
  bool platform_reachable;
  const char* outcome;
  bool logout_sent;
};

using test_support::PrintTo;

// The fixture is already a test class, so the parameter comes in through the interface class;
// plain TEST_F tests can then share the same fixture.
class SignOutItems : public SignOut, public testing::WithParamInterface<ItemCase> {};

TEST_P(SignOutItems, DeletesTheItemAndRaisesTheMarker) {
  const ItemCase& c = GetParam();
  platform_.set_routes({signin_test::route("/api/auth/logout", 200, "{}")});
  if (c.item) {
    ASSERT_TRUE(signin_test::secret_tool_store(ours(), *c.item));
  }
  // The unreachable case points at port 1 of the local host while the double keeps running, so its
  // empty request list shows that nothing arrived there.
  auto ctx = context(c.platform_reachable ? platform_.origin() : "https://127.0.0.1:1", platform_.ca_file());
  // Taken before the call so that the marker can be bounded from both sides. The bounds are
  // inclusive, as everything may happen within one millisecond.
  const std::int64_t before = signin::now_unix_ms();
  testing::internal::CaptureStderr();
  auto result = signin::sign_out_everywhere(ctx);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(outcome(result), c.outcome);
  // Damaged items must go as well: nothing under our service may remain, even where the outcome is
  // false.
  EXPECT_TRUE(signin_test::items_matching({{"service", kNames.service}}).empty());
  EXPECT_GE(signin::read_signed_out_at(dir_), before);
  EXPECT_LE(signin::read_signed_out_at(dir_), signin::now_unix_ms());
  // The lock must be released on each of these paths, or the next operation would have to wait for
  // it.
  EXPECT_FALSE(fs::exists(dir_ / "device.lock"));
  auto seen = platform_.requests();
  if (c.logout_sent) {
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/api/auth/logout");
    // The body is compared as exact text, so the order of the keys and the absence of spaces
    // matter.
    EXPECT_EQ(seen[0].body, R"({"everywhere":true,"refreshToken":")" + kToken + "\"}");
  } else {
    EXPECT_TRUE(seen.empty());
  }
  EXPECT_EQ(err.find(kToken), std::string::npos);
  expect_no_token_in_files();
}

// An item without a usable token is deleted but gives false and sends no logout, as there is
// nothing to revoke. An unreachable platform does not change the true of a valid record.
INSTANTIATE_TEST_SUITE_P(
    Table, SignOutItems,
    testing::Values(ItemCase{"no_item", std::nullopt, true, "false", false},
                    ItemCase{"invalid_record", R"({"v":1,"user_id":"u-7"})", true, "false", false},
                    ItemCase{"not_json", "garbage", true, "false", false},
                    ItemCase{"valid_record", kValidRecord, true, "true", true},
                    ItemCase{"valid_record_platform_unreachable", kValidRecord, false, "true", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The local item goes whatever the platform answers: a 401 still ends in true, after a single
// request.
TEST_F(SignOut, RefusedLogoutStillDeletes) {
  platform_.set_routes({signin_test::route("/api/auth/logout", 401, R"({"error":"no"})")});
  ASSERT_TRUE(signin_test::secret_tool_store(ours(), kValidRecord));
  auto ctx = context(platform_.origin(), platform_.ca_file());
  EXPECT_EQ(outcome(signin::sign_out_everywhere(ctx)), "true");
  EXPECT_TRUE(signin_test::items_matching(ours()).empty());
  EXPECT_EQ(platform_.requests().size(), 1u);
}

TEST_F(SignOut, FreshLockOfAnotherHolderIsBusyAfterTheWait) {
  ASSERT_TRUE(signin_test::secret_tool_store(ours(), kValidRecord));
  fs::create_directories(dir_);
  // The temporary stream closes at the end of the statement, so the lock is on disk, and just
  // written, before sign-out looks at it.
  std::ofstream(dir_ / "device.lock") << "99999\n";
  // A recognizable old value: any write to the marker would change it from 42.
  std::ofstream(dir_ / "signed-out-at") << "42\n";
  auto ctx = context(platform_.origin(), platform_.ca_file());
  const auto start = Clock::now();
  auto result = signin::sign_out_everywhere(ctx);
  const auto took = Clock::now() - start;
  EXPECT_EQ(outcome(result), "busy");
  // The lower bound shows that sign-out kept trying for the lock, the upper one that it gave up in
  // time.
  EXPECT_GE(took, 3s);
  EXPECT_LT(took, 6s);
  // Without the lock nothing may change: the item, the marker, the other holder's lock file and
  // the platform are all as before.
  EXPECT_EQ(signin_test::items_matching(ours()).size(), 1u);
  EXPECT_EQ(read_file(dir_ / "signed-out-at"), "42\n");
  EXPECT_TRUE(fs::exists(dir_ / "device.lock"));
  EXPECT_TRUE(platform_.requests().empty());
}

TEST_F(SignOut, MarkerAheadOfTheClockGrowsByOne) {
  fs::create_directories(dir_);
  // One hour ahead, as after a clock that was set back. Writing the current time would move the
  // marker backwards, so the expected value is the old one plus 1. It rises even though no record
  // was found.
  const std::int64_t ahead = signin::now_unix_ms() + 3600 * 1000;
  std::ofstream(dir_ / "signed-out-at") << ahead << "\n";
  auto ctx = context(platform_.origin(), platform_.ca_file());
  EXPECT_EQ(outcome(signin::sign_out_everywhere(ctx)), "false");
  EXPECT_EQ(signin::read_signed_out_at(dir_), ahead + 1);
}

TEST_F(SignOut, AmbiguousItemsAreNoVaultAndChangeNothing) {
  ASSERT_TRUE(signin_test::secret_tool_store(ours(), kValidRecord));
  // The extra attribute keeps this a separate item, while a lookup by our three attributes matches
  // both equally.
  Attributes second = ours();
  second["x"] = "1";
  ASSERT_TRUE(signin_test::secret_tool_store(second, kValidRecord));
  auto ctx = context(platform_.origin(), platform_.ca_file());
  EXPECT_EQ(outcome(signin::sign_out_everywhere(ctx)), "no-vault");
  EXPECT_EQ(signin_test::items_matching({{"service", kNames.service}}).size(), 2u);
  // Zero is what reading gives when no marker was written.
  EXPECT_EQ(signin::read_signed_out_at(dir_), 0);
  EXPECT_FALSE(fs::exists(dir_ / "device.lock"));
  EXPECT_TRUE(platform_.requests().empty());
}

TEST_F(SignOut, SecondSignOutFindsNoRecord) {
  platform_.set_routes({signin_test::route("/api/auth/logout", 200, "{}")});
  ASSERT_TRUE(signin_test::secret_tool_store(ours(), kValidRecord));
  auto ctx = context(platform_.origin(), platform_.ca_file());
  EXPECT_EQ(outcome(signin::sign_out_everywhere(ctx)), "true");
  const std::int64_t first = signin::read_signed_out_at(dir_);
  EXPECT_EQ(outcome(signin::sign_out_everywhere(ctx)), "false");
  // Strictly greater, even if both calls fall within one millisecond, because the marker grows by
  // at least one. The request count stays at 1, since the second call has no token to send.
  EXPECT_GT(signin::read_signed_out_at(dir_), first);
  EXPECT_EQ(platform_.requests().size(), 1u);
}

// The lookup finds an item with our target before one without; sign-out goes on until it finds none, and
// revokes each distinct token once.
struct EveryItemCase {
  const char* name;
  std::string older;  // stored without the target attribute
  std::size_t logouts;
};

class SignOutEveryItem : public SignOut, public testing::WithParamInterface<EveryItemCase> {};

TEST_P(SignOutEveryItem, LeavesNothingTheLookupCanFind) {
  const EveryItemCase& c = GetParam();
  platform_.set_routes({signin_test::route("/api/auth/logout", 200, "{}")});
  ASSERT_TRUE(signin_test::secret_tool_store({{"service", kNames.service}, {"username", kNames.user}}, c.older));
  ASSERT_TRUE(signin_test::secret_tool_store(ours(), kValidRecord));
  // Confirms that the differing attributes made two items; had the second store replaced the
  // first, the test would prove nothing.
  ASSERT_EQ(signin_test::items_matching({{"service", kNames.service}}).size(), 2u);
  auto ctx = context(platform_.origin(), platform_.ca_file());
  EXPECT_EQ(outcome(signin::sign_out_everywhere(ctx)), "true");
  EXPECT_TRUE(signin_test::items_matching({{"service", kNames.service}}).empty());
  auto loaded = signin::load_shared_record(kNames);
  // Checked first because std::get throws on the wrong alternative. An empty optional means that
  // the keyring answered and held no record.
  ASSERT_TRUE(std::holds_alternative<std::optional<signin::SharedRecord>>(loaded));
  EXPECT_FALSE(std::get<std::optional<signin::SharedRecord>>(loaded).has_value());
  EXPECT_EQ(platform_.requests().size(), c.logouts);
  EXPECT_GT(signin::read_signed_out_at(dir_), 0);
}

const std::string kOtherToken = "other.Token-0123456789/+=~_";

// Two different tokens need two logouts, the same token twice needs one, and the damaged item has
// no token, so just the valid record counts.
INSTANTIATE_TEST_SUITE_P(
    Table, SignOutEveryItem,
    testing::Values(
        EveryItemCase{"older_item_with_another_token",
                      R"({"v":1,"user_id":"u-7","refresh_token":")" + kOtherToken + R"(","updated_at":1})", 2},
        EveryItemCase{"older_item_with_the_same_token", kValidRecord, 1},
        EveryItemCase{"older_item_damaged", "{}", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Running shells learn of the sign-out only from the marker: one that cannot be raised fails the sign-out.
TEST_F(SignOut, AMarkerThatCannotBeWrittenIsNotSuccess) {
  platform_.set_routes({signin_test::route("/api/auth/logout", 200, "{}")});
  ASSERT_TRUE(signin_test::secret_tool_store(ours(), kValidRecord));
  // A file cannot take the place of this directory, which makes raising the marker fail without
  // touching permissions.
  fs::create_directories(dir_ / "signed-out-at");  // a directory where the marker should be
  auto ctx = context(platform_.origin(), platform_.ca_file());
  EXPECT_EQ(outcome(signin::sign_out_everywhere(ctx)), "busy");
  EXPECT_TRUE(fs::is_directory(dir_ / "signed-out-at"));
  // The lock is released on this failure path too.
  EXPECT_FALSE(fs::exists(dir_ / "device.lock"));
}

// The words and the number 3 are written out so that a renamed word or a reordered enum shows up
// here.
TEST(SigninStatusWords, AreTheFixedWords) {
  EXPECT_EQ(signin::SigninStatus::busy().word(), "busy");
  EXPECT_EQ(signin::SigninStatus::refused().word(), "refused");
  EXPECT_EQ(signin::SigninStatus::no_vault().word(), "no-vault");
  EXPECT_EQ(signin::SigninStatus::with_text("bad-ticket").word(), "bad-ticket");
  EXPECT_EQ(static_cast<int>(signin::SigninStatusCode::kText), 3);
}

}  // namespace
