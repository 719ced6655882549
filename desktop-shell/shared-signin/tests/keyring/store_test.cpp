// The record's keyring item against the real Secret Service of a private session bus.
#include "shared_signin/store.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "keyring_fixture.hpp"
#include "shared_signin/record.hpp"
#include "test_support/print_row.hpp"

namespace {

using signin_test::Attributes;
using signin_test::items_matching;
using signin_test::secret_tool_store;

const signin::KeyringNames kNames = signin::keyring_names();
const std::string kValidToken = "refresh.Token-0123456789/+=~_";
// Built from kValidToken, which has to stay defined above it: constants in one file are
// initialised in order.
const std::string kValidRecord =
    R"({"v":1,"user_id":"u-7","refresh_token":")" + kValidToken + R"(","updated_at":1700000000000})";

// Has no target, so as a search it matches our user's items whatever their target, and as a seed
// it makes an item without one.
Attributes ours() { return {{"service", kNames.service}, {"username", kNames.user}}; }
Attributes with_target(const std::string& target) {
  Attributes a = ours();
  a["target"] = target;
  return a;
}

// What a load gave, as one comparable text.
std::string describe(const std::variant<std::optional<signin::SharedRecord>, signin::KeyringError>& loaded) {
  if (auto* e = std::get_if<signin::KeyringError>(&loaded)) {
    // Each code must return here. A value that fell out of the switch would reach the std::get
    // below, which throws when the variant holds an error.
    switch (e->code) {
      case signin::KeyringErrorCode::kUnavailable: return "error unavailable";
      case signin::KeyringErrorCode::kTimedOut: return "error timed-out";
      case signin::KeyringErrorCode::kAmbiguous: return "error ambiguous";
      case signin::KeyringErrorCode::kNotUtf8: return "error not-utf8";
      case signin::KeyringErrorCode::kFailed: return "error failed";
    }
  }
  const auto& record = std::get<std::optional<signin::SharedRecord>>(loaded);
  if (!record) return "no record";
  return "record " + record->user_id + " " + std::string(record->refresh_token.reveal()) + " " +
         std::to_string(record->updated_at);
}

// Clears by service alone, so items seeded for another user or target go too. Clearing before the
// test as well removes what an aborted run left behind.
class KeyringTest : public testing::Test {
 protected:
  void SetUp() override { signin_test::delete_items_matching({{"service", kNames.service}}); }
  void TearDown() override { signin_test::delete_items_matching({{"service", kNames.service}}); }
};

TEST_F(KeyringTest, NamesAreTheFamilysServiceAndSharedUser) {
  EXPECT_EQ(kNames.service, "io.vandik.desktop.signin");
  EXPECT_EQ(kNames.user, "shared");
}

TEST_F(KeyringTest, StoreCreatesTheItemOfTheFamily) {
  ASSERT_TRUE(std::holds_alternative<std::monostate>(signin::store_shared_record(kNames, signin::Secret(kValidRecord))));
  auto items = items_matching({{"service", kNames.service}});
  ASSERT_EQ(items.size(), 1u);
  const std::string collection = signin_test::default_collection_path();
  ASSERT_FALSE(collection.empty());
  // rfind from position 0 tests for a prefix. The added slash keeps a collection whose path merely
  // begins with the same letters from passing.
  EXPECT_EQ(items[0].path.rfind(collection + "/", 0), 0u) << items[0].path;
  // gnome-keyring names the generic item type itself once it has reloaded its file; we never set it.
  Attributes attributes = items[0].attributes;
  // operator[] adds an empty entry when the attribute is missing, so the erase is needed in that
  // case too or the comparison below would see a fifth attribute.
  if (attributes["xdg:schema"] == "org.freedesktop.Secret.Generic" || attributes["xdg:schema"].empty()) {
    attributes.erase("xdg:schema");
  }
  EXPECT_EQ(attributes, (Attributes{{"service", "io.vandik.desktop.signin"},
                                             {"username", "shared"},
                                             {"target", "default"},
                                             {"application", "vandik-signin"}}));
  EXPECT_EQ(items[0].label, "shared@io.vandik.desktop.signin:default (vandik-signin v0.1.0)");
  EXPECT_EQ(items[0].content_type, "text/plain");
  EXPECT_EQ(items[0].secret, kValidRecord);
}

TEST_F(KeyringTest, SecretToolFindsWhatWeStore) {
  ASSERT_TRUE(std::holds_alternative<std::monostate>(signin::store_shared_record(kNames, signin::Secret(kValidRecord))));
  // Lookup gives an optional, and an empty one compares unequal to the record, so finding nothing
  // fails here as well.
  EXPECT_EQ(signin_test::secret_tool_lookup(with_target("default")), kValidRecord);
}

TEST_F(KeyringTest, StoringTwiceLeavesOneItemWithTheSecondText) {
  // The text is no valid record, yet the store is expected to succeed: it's the load that judges
  // the content.
  ASSERT_TRUE(std::holds_alternative<std::monostate>(signin::store_shared_record(kNames, signin::Secret("first"))));
  ASSERT_TRUE(std::holds_alternative<std::monostate>(signin::store_shared_record(kNames, signin::Secret(kValidRecord))));
  auto items = items_matching(ours());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].secret, kValidRecord);
  EXPECT_EQ(describe(signin::load_shared_record(kNames)), "record u-7 " + kValidToken + " 1700000000000");
}

TEST_F(KeyringTest, StoreReplacesTheSecretOfAnItemWithoutTarget) {
  ASSERT_TRUE(secret_tool_store(ours(), "old"));
  ASSERT_TRUE(std::holds_alternative<std::monostate>(signin::store_shared_record(kNames, signin::Secret(kValidRecord))));
  auto items = items_matching(ours());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].secret, kValidRecord);
  // The existing item was updated in place: it has the new secret but did not gain the target a
  // newly created item gets.
  EXPECT_EQ(items[0].attributes.count("target"), 0u);
}

// One item to plant with secret-tool before the call under test. Order matters, because a later
// seed can replace an earlier one.
struct Seed {
  Attributes attributes;
  std::string secret;
};

// The outcome is written in the words of describe(), so one string covers a record, no record and
// the kind of error.
struct LoadCase {
  const char* name;
  std::vector<Seed> seeds;
  std::string outcome;
};

using test_support::PrintTo;

class Load : public KeyringTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(Load, ReadsTheItemAndLeavesItAlone) {
  const LoadCase& c = GetParam();
  for (const Seed& s : c.seeds) ASSERT_TRUE(secret_tool_store(s.attributes, s.secret));
  // Searched by service alone, so the comparison after the load also covers items the load should
  // have passed over, such as another user's.
  auto before = items_matching({{"service", kNames.service}});
  auto loaded = signin::load_shared_record(kNames);
  EXPECT_EQ(describe(loaded), c.outcome);
  if (auto* e = std::get_if<signin::KeyringError>(&loaded)) {
    EXPECT_FALSE(e->message.empty());
    // An error text may end up in a log, so it must not quote the secret. A seed with an empty
    // secret would fail here, since find of an empty text gives position 0.
    for (const Seed& s : c.seeds) EXPECT_EQ(e->message.find(s.secret), std::string::npos) << e->message;
  }
  auto after = items_matching({{"service", kNames.service}});
  ASSERT_EQ(after.size(), before.size());
  // Compares by position, which relies on both searches listing the unchanged items in the same
  // order.
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].secret, before[i].secret);
}

// The rows fix how an item is chosen: one with target "default" wins, otherwise a sole item of our
// user is taken, and two equally good candidates are ambiguous. Unusable content, such as {} or a
// 15-byte token, reads as no record, but bytes that aren't UTF-8 are an error. In
// two_items_with_the_target the extra x=1 goes second, so secret-tool finds no item that includes
// it and keeps both.
INSTANTIATE_TEST_SUITE_P(
    Table, Load,
    testing::Values(
        LoadCase{"no_item", {}, "no record"},
        LoadCase{"valid_record", {{with_target("default"), kValidRecord}}, "record u-7 " + kValidToken + " 1700000000000"},
        LoadCase{"empty_object", {{with_target("default"), "{}"}}, "no record"},
        LoadCase{"not_json", {{with_target("default"), "not json at all"}}, "no record"},
        LoadCase{"token_of_15_bytes",
                 {{with_target("default"), R"({"v":1,"user_id":"u","refresh_token":"0123456789abcde"})"}},
                 "no record"},
        LoadCase{"item_without_target", {{ours(), kValidRecord}}, "record u-7 " + kValidToken + " 1700000000000"},
        LoadCase{"item_of_another_target_alone", {{with_target("elsewhere"), kValidRecord}},
                 "record u-7 " + kValidToken + " 1700000000000"},
        LoadCase{"default_target_wins_over_one_without",
                 // secret-tool replaces an item whose attributes include the new ones, so the wider one goes second.
                 {{ours(), R"({"v":1,"user_id":"other","refresh_token":")" + kValidToken + R"("})"},
                  {with_target("default"), kValidRecord}},
                 "record u-7 " + kValidToken + " 1700000000000"},
        LoadCase{"another_user_is_not_ours",
                 {{{{"service", kNames.service}, {"username", "someone"}, {"target", "default"}}, kValidRecord}},
                 "no record"},
        LoadCase{"secret_not_utf8", {{with_target("default"), "{\"v\":1,\xff\xfe}"}}, "error not-utf8"},
        LoadCase{"two_items_with_the_target",
                 {{with_target("default"), kValidRecord},
                  {{{"service", kNames.service}, {"username", "shared"}, {"target", "default"}, {"x", "1"}}, kValidRecord}},
                 "error ambiguous"},
        LoadCase{"two_items_without_our_target",
                 {{with_target("one"), kValidRecord}, {with_target("two"), kValidRecord}}, "error ambiguous"}),
    [](const auto& info) { return std::string(info.param.name); });

// Neither item has the default target, so nothing decides between them. Both operations have to
// refuse and not pick one.
TEST_F(KeyringTest, TwoMatchingItemsMakeStoreAndDeleteFail) {
  ASSERT_TRUE(secret_tool_store(with_target("one"), "first item"));
  ASSERT_TRUE(secret_tool_store(with_target("two"), "second item"));
  auto stored = signin::store_shared_record(kNames, signin::Secret(kValidRecord));
  ASSERT_TRUE(std::holds_alternative<signin::KeyringError>(stored));
  EXPECT_EQ(std::get<signin::KeyringError>(stored).code, signin::KeyringErrorCode::kAmbiguous);
  auto deleted = signin::delete_shared_record(kNames);
  ASSERT_TRUE(std::holds_alternative<signin::KeyringError>(deleted));
  EXPECT_EQ(std::get<signin::KeyringError>(deleted).code, signin::KeyringErrorCode::kAmbiguous);
  auto items = items_matching(ours());
  ASSERT_EQ(items.size(), 2u);
  // The count alone would miss a store that overwrote one of the two before it failed.
  EXPECT_NE(items[0].secret, kValidRecord);
  EXPECT_NE(items[1].secret, kValidRecord);
}

// Seeds are planted in the order given, and the count left shows whether delete took too little or
// too much.
struct DeleteCase {
  const char* name;
  std::vector<Seed> seeds;
  std::size_t left;  // items of our service left afterwards
};

class Delete : public KeyringTest, public testing::WithParamInterface<DeleteCase> {};

TEST_P(Delete, RemovesTheOneItem) {
  const DeleteCase& c = GetParam();
  for (const Seed& s : c.seeds) ASSERT_TRUE(secret_tool_store(s.attributes, s.secret));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(signin::delete_shared_record(kNames)));
  // Counts by service alone, so another user's item that must survive is included.
  EXPECT_EQ(items_matching({{"service", kNames.service}}).size(), c.left);
}

// Delete chooses its item as load does but doesn't look at the content, so a damaged one goes too.
// In default_target_first two items are planted and one is left, because a call removes a single
// item and does not go on to the one without a target. Having nothing to delete is success.
INSTANTIATE_TEST_SUITE_P(
    Table, Delete,
    testing::Values(DeleteCase{"no_item_is_success", {}, 0},
                    DeleteCase{"item_with_target", {{with_target("default"), kValidRecord}}, 0},
                    DeleteCase{"damaged_item", {{with_target("default"), "{}"}}, 0},
                    DeleteCase{"item_without_target", {{ours(), kValidRecord}}, 0},
                    DeleteCase{"default_target_first", {{ours(), "b"}, {with_target("default"), "a"}}, 1},
                    DeleteCase{"another_users_item_stays",
                               {{{{"service", kNames.service}, {"username", "someone"}}, kValidRecord}}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Ties the JSON writer to the reader through the real keyring, with no hand-written record between
// them that could hide a mismatch.
TEST_F(KeyringTest, RecordWrittenByTheWriterLoadsBack) {
  auto record = signin::new_shared_record("user_1", kValidToken);
  ASSERT_TRUE(record);
  ASSERT_TRUE(std::holds_alternative<std::monostate>(
      signin::store_shared_record(kNames, signin::shared_record_to_json(*record))));
  auto loaded = signin::load_shared_record(kNames);
  ASSERT_TRUE(std::holds_alternative<std::optional<signin::SharedRecord>>(loaded));
  // Compares two optionals. The written one is known to hold a record, so a load that found
  // nothing fails here too.
  EXPECT_EQ(std::get<std::optional<signin::SharedRecord>>(loaded), record);
}

// A locked collection needs a prompt that nobody answers here: each operation gives up with an error.
TEST_F(KeyringTest, LockedKeyringFailsEveryOperationWithinItsLimit) {
  // Seeded before the lock, since secret-tool would itself meet the prompt afterwards. The item
  // also lets the end of the test show that the store of "x" changed nothing.
  ASSERT_TRUE(secret_tool_store(with_target("default"), kValidRecord));
  ASSERT_TRUE(signin_test::lock_default_collection());
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kLimit{1500};
  auto start = Clock::now();
  auto loaded = signin::load_shared_record(kNames, kLimit);
  // The checks up to the restart are EXPECTs, so a failure among them doesn't leave the keyring
  // locked.
  EXPECT_TRUE(std::holds_alternative<signin::KeyringError>(loaded)) << describe(loaded);
  auto stored = signin::store_shared_record(kNames, signin::Secret("x"), kLimit);
  EXPECT_TRUE(std::holds_alternative<signin::KeyringError>(stored));
  // Two calls of at most 1500 ms each plus 3 s of slack: 6 s in total.
  EXPECT_LT(Clock::now() - start, 2 * kLimit + std::chrono::seconds(3));
  // Must come before the search below and the one in TearDown: both ask for locked items to be
  // unlocked and would wait on the same unanswered prompt.
  ASSERT_TRUE(signin_test::restart_keyring_unlocked());
  auto items = items_matching(ours());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].secret, kValidRecord);
}

}  // namespace
