/*
 * Checks the capability table that decides which window, caller origin and command may reach the
 * shell. The first tests look at the table's shape and compare its keys with the commands the
 * access list declares, so a command added on one side alone fails here. The parameterised suite
 * then sends single calls through shell::judge_call with that same table and compares the
 * decision. Everything reads one shared table through grant(), and no test changes it, so the
 * tests can run in any order.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "shell_appcontext/gate.hpp"
#include "test_support/print_row.hpp"
#include "vandik_config/app_context.hpp"

namespace {

using test_support::PrintTo;

using shell::Caller;
using shell::CallerKind;
using shell::GateDecision;

// The table is built on the first call and kept for the whole run, so the references that the
// loops and judge_call take from it stay valid.
const shell::Capability& grant() {
  static const shell::Capability capability = vandik::config::capability();
  return capability;
}

TEST(Capability, OneHundredTwelveKeys) {
  std::size_t page = 0, framework = 0;
  for (const auto& [key, entries] : grant()) {
    if (key.starts_with("plugin:")) {
      ++framework;
      // A framework key has the form plugin:group|command, so one without the bar names no
      // command.
      EXPECT_NE(key.find('|'), std::string::npos) << key;
    } else {
      ++page;
    }
  }
  EXPECT_EQ(page, 20u);
  EXPECT_EQ(framework, 92u);
  // The two counts must add up to the whole: 20 + 92 = 112. Adding or removing a command means
  // changing its group's count and this total.
  EXPECT_EQ(grant().size(), 112u);
}

TEST(Capability, EveryKeyHasTheFourEntriesWithThreePatterns) {
  const std::vector<std::string> windows = {"main", "vandik-battle-*", "private-*"};
  for (const auto& [key, entries] : grant()) {
    // This has to stop the test on a mismatch, because entries[0] to entries[3] are indexed below.
    ASSERT_EQ(entries.size(), 4u) << key;
    EXPECT_EQ(entries[0].context.kind, shell::ContextKind::kLocal) << key;
    EXPECT_FALSE(entries[0].context.pattern.has_value()) << key;
    const char* patterns[] = {"https://app.vandik.io", "https://vandik.io", "https://*.vandik.io"};
    for (int i = 0; i < 3; ++i) {
      // Entry 0 is the local one, so remote pattern i sits at i + 1: i = 2 compares entries[3]
      // with the wildcard pattern. The order of the entries is therefore checked too.
      const auto& context = entries[i + 1].context;
      EXPECT_EQ(context.kind, shell::ContextKind::kRemote) << key;
      // Stops the test before the optional is dereferenced on the next line.
      ASSERT_TRUE(context.pattern.has_value()) << key;
      EXPECT_EQ(context.pattern->text, patterns[i]) << key;
    }
    for (const auto& entry : entries) {
      EXPECT_EQ(entry.windows, windows) << key;
      EXPECT_TRUE(entry.webviews.empty()) << key;
      EXPECT_FALSE(entry.scope_id.has_value()) << key;
    }
  }
}

TEST(Capability, FrameworkKeysAreTheGroupDefaultSets) {
  const shell::AccessList list = vandik::config::access_list();
  std::vector<std::string> from_manifests;
  for (const auto& [key, manifest] : list) {
    if (!key.starts_with("core:")) continue;
    // Drops the five characters of "core:", so "core:window" gives "window" and its command
    // inner_size becomes "plugin:window|inner_size", the spelling used by the granted keys.
    const std::string group = key.substr(5);
    for (const std::string& id : manifest.default_set->permissions) {
      // Goes from the default set to its permission ids and from each id to its commands.
      // Permissions outside the default set are not collected, so granting one of their commands
      // would make the lists differ.
      for (const std::string& command : manifest.permissions.at(id).allowed_commands) {
        from_manifests.push_back("plugin:" + group + "|" + command);
      }
    }
  }
  std::sort(from_manifests.begin(), from_manifests.end());
  std::vector<std::string> granted;
  for (const auto& [key, entries] : grant()) {
    if (key.starts_with("plugin:")) granted.push_back(key);
  }
  // Just the manifest side is sorted, so this also relies on grant() iterating in ascending key
  // order. Duplicates are kept: a command allowed by two default permissions would be listed
  // twice.
  EXPECT_EQ(granted, from_manifests);
}

TEST(Capability, PageKeysAreTheAclCommands) {
  const shell::AccessList list = vandik::config::access_list();
  std::vector<std::string> declared;
  // Takes the commands of every permission under this key, with no default set to narrow them,
  // unlike the framework test above.
  for (const auto& [id, permission] : list.at("__app-acl__").permissions) {
    declared.insert(declared.end(), permission.allowed_commands.begin(), permission.allowed_commands.end());
  }
  std::sort(declared.begin(), declared.end());
  std::vector<std::string> granted;
  for (const auto& [key, entries] : grant()) {
    if (!key.starts_with("plugin:")) granted.push_back(key);
  }
  EXPECT_EQ(granted, declared);
}

// One row of the decision table. The name becomes part of the test's name, so it must be unique
// and hold just letters, digits and underscores.
struct GateCase {
  const char* name;
  std::string label;
  Caller caller;
  std::string command;
  GateDecision decision;
};

class Gate : public testing::TestWithParam<GateCase> {};

TEST_P(Gate, JudgesLabelOriginAndCommand) {
  const GateCase& c = GetParam();
  EXPECT_EQ(shell::judge_call(grant(), c.label, c.caller, c.command), c.decision);
}

// Passes the origin text on unchanged, so rows can hold forms with a port, a path or a user part.
Caller from(const char* origin) { return Caller{CallerKind::kRemote, std::string(origin)}; }
const Caller kPlatform = from("https://app.vandik.io");
const Caller kLocal{CallerKind::kLocal, std::nullopt};
// A remote caller with no origin at all, which is a different input from the text "null" in the
// null_origin row.
const Caller kMissing{CallerKind::kRemote, std::nullopt};
constexpr auto kAllowed = GateDecision::kAllowed;
constexpr auto kRefused = GateDecision::kRefused;
// In the rows that expect this, label and origin both fit and the command alone is at fault; a bad
// label or origin gives kRefused.
constexpr auto kUnknown = GateDecision::kUnknownCommand;

INSTANTIATE_TEST_SUITE_P(
    Table, Gate,
    testing::Values(
        GateCase{"main_platform_window_ctl", "main", kPlatform, "vandik_window_ctl", kAllowed},
        GateCase{"main_platform_inner_size", "main", kPlatform, "plugin:window|inner_size", kAllowed},
        GateCase{"main_platform_set_size", "main", kPlatform, "plugin:window|set_size", kUnknown},
        GateCase{"main_platform_create_webview", "main", kPlatform, "plugin:webview|create_webview_window", kUnknown},
        GateCase{"main_platform_mivo_devtools", "main", kPlatform, "mivo_devtools", kAllowed},
        GateCase{"main_platform_mivo_set_options", "main", kPlatform, "mivo_set_options", kAllowed},
        GateCase{"main_local_page", "main", kLocal, "tts_speak", kAllowed},
        GateCase{"main_second_host", "main", from("https://vandik.io"), "vandik_signin_state", kAllowed},
        GateCase{"main_sub_domain", "main", from("https://x.vandik.io"), "tts_available", kAllowed},
        GateCase{"main_deep_sub_domain", "main", from("https://a.b.vandik.io"), "tts_available", kAllowed},
        GateCase{"battle_window", "vandik-battle-7", kPlatform, "vandik_window_ctl", kAllowed},
        GateCase{"battle_empty_suffix", "vandik-battle-", kPlatform, "vandik_window_ctl", kAllowed},
        GateCase{"private_window", "private-x", kPlatform, "vandik_open_window", kAllowed},
        GateCase{"label_trailing_space", "main ", kPlatform, "vandik_window_ctl", kRefused},
        GateCase{"label_capitalised", "Main", kPlatform, "vandik_window_ctl", kRefused},
        GateCase{"label_game_default", "vandik-game", kPlatform, "plugin:window|title", kRefused},
        GateCase{"label_game_local", "vandik-game", kLocal, "tts_available", kRefused},
        GateCase{"label_battle_without_dash", "vandik-battle", kPlatform, "vandik_window_ctl", kRefused},
        GateCase{"label_empty", "", kPlatform, "vandik_window_ctl", kRefused},
        GateCase{"over_http", "main", from("http://app.vandik.io"), "vandik_window_ctl", kRefused},
        GateCase{"with_port", "main", from("https://app.vandik.io:8443"), "vandik_window_ctl", kRefused},
        GateCase{"sub_domain_with_port", "main", from("https://x.vandik.io:444"), "vandik_window_ctl", kRefused},
        GateCase{"domain_as_prefix", "main", from("https://vandik.io.evil.test"), "vandik_window_ctl", kRefused},
        GateCase{"glued_domain", "main", from("https://evilvandik.io"), "vandik_window_ctl", kRefused},
        GateCase{"foreign_host", "main", from("https://evil.test"), "tts_speak", kRefused},
        GateCase{"null_origin", "main", from("null"), "vandik_window_ctl", kRefused},
        GateCase{"missing_origin", "main", kMissing, "vandik_window_ctl", kRefused},
        GateCase{"origin_with_path", "main", from("https://app.vandik.io/app"), "vandik_window_ctl", kRefused},
        GateCase{"origin_with_user", "main", from("https://evil.test@app.vandik.io"), "vandik_window_ctl", kRefused},
        GateCase{"command_trailing_space", "main", kPlatform, "tts_stop ", kUnknown},
        GateCase{"command_capitals", "main", kPlatform, "TTS_STOP", kUnknown},
        GateCase{"command_hyphenated", "main", kPlatform, "vandik-window-ctl", kUnknown},
        GateCase{"framework_without_prefix", "main", kPlatform, "inner_size", kUnknown}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
