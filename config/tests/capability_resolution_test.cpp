#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/print_row.hpp"
#include "vandik_config/app_context.hpp"
#include "vandik_config/page_commands.hpp"

namespace {

using vandik::config::access_list;
using vandik::config::capability_permissions;
using vandik::config::resolve_capability;

// Every page command has its two entries in the shell's manifest, and the capability grants it.
TEST(CapabilityRules, EveryPageCommandIsDeclaredAndGranted) {
  const shell::AccessList list = access_list();
  const shell::Capability grant = vandik::config::capability(list);
  const auto& acl = list.at("__app-acl__").permissions;
  for (vandik::config::PageCommand command : vandik::config::kPageCommands) {
    const std::string name(vandik::config::page_command_name(command));
    std::string hyphenated = name;
    for (char& c : hyphenated) c = c == '_' ? '-' : c;
    SCOPED_TRACE(name);
    ASSERT_TRUE(acl.contains("allow-" + hyphenated));
    ASSERT_TRUE(acl.contains("deny-" + hyphenated));
    EXPECT_EQ(acl.at("allow-" + hyphenated).allowed_commands, std::vector<std::string>{name});
    EXPECT_EQ(acl.at("deny-" + hyphenated).denied_commands, std::vector<std::string>{name});
    EXPECT_TRUE(grant.contains(name));
  }
}

TEST(CapabilityRules, EveryPermissionTheCapabilityNamesResolves) {
  EXPECT_EQ(resolve_capability(access_list(), capability_permissions()).unresolved, std::vector<std::string>{});
}

// The grant is what the manifests say: an edit to one of them moves the grant with it.
struct ManifestEdit {
  const char* name;
  void (*edit)(shell::AccessList&, std::vector<std::string>& permissions);
  std::vector<std::string> granted;
  std::vector<std::string> not_granted;
  std::vector<std::string> unresolved;
};
using test_support::PrintTo;

class GrantFollowsManifest : public testing::TestWithParam<ManifestEdit> {};

TEST_P(GrantFollowsManifest, AfterTheEdit) {
  const ManifestEdit& row = GetParam();
  shell::AccessList list = access_list();
  std::vector<std::string> permissions = capability_permissions();
  row.edit(list, permissions);
  const vandik::config::ResolvedGrant grant = resolve_capability(list, permissions);
  for (const std::string& key : row.granted) EXPECT_TRUE(grant.capability.contains(key)) << key;
  for (const std::string& key : row.not_granted) EXPECT_FALSE(grant.capability.contains(key)) << key;
  EXPECT_EQ(grant.unresolved, row.unresolved);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GrantFollowsManifest,
    testing::Values(
        ManifestEdit{"unchanged", [](shell::AccessList&, std::vector<std::string>&) {},
                     {"tts_speak", "plugin:window|inner_size", "mivo_devtools"},
                     {"plugin:window|set_size", "plugin:webview|create_webview_window"},
                     {}},
        ManifestEdit{"allow_permission_removed",
                     [](shell::AccessList& list, std::vector<std::string>&) {
                       list.at("__app-acl__").permissions.erase("allow-tts-speak");
                     },
                     {"tts_stop"},
                     {"tts_speak"},
                     {"allow-tts-speak"}},
        ManifestEdit{"allow_permission_names_another_command",
                     [](shell::AccessList& list, std::vector<std::string>&) {
                       list.at("__app-acl__").permissions.at("allow-tts-speak").allowed_commands = {"tts_whisper"};
                     },
                     {"tts_whisper"},
                     {"tts_speak"},
                     {}},
        ManifestEdit{"window_change_added_to_the_group_default",
                     [](shell::AccessList& list, std::vector<std::string>&) {
                       list.at("core:window").default_set->permissions.push_back("allow-set-size");
                     },
                     {"plugin:window|set_size", "plugin:window|inner_size"},
                     {},
                     {}},
        ManifestEdit{"group_left_out_of_the_core_default",
                     [](shell::AccessList& list, std::vector<std::string>&) {
                       std::erase(list.at("core").default_set->permissions, "core:tray:default");
                     },
                     {"plugin:menu|popup"},
                     {"plugin:tray|new", "plugin:tray|set_icon"},
                     {}},
        ManifestEdit{"deny_named_beside_allow",
                     [](shell::AccessList&, std::vector<std::string>& permissions) {
                       permissions.push_back("deny-tts-stop");
                     },
                     {"tts_speak"},
                     {"tts_stop"},
                     {}},
        ManifestEdit{"set_that_names_itself",
                     [](shell::AccessList& list, std::vector<std::string>&) {
                       list.at("core:path").default_set->permissions.push_back("core:path:default");
                     },
                     {"plugin:path|join", "tts_speak"},
                     {},
                     {"core:path:default"}},
        ManifestEdit{"permission_of_an_unknown_manifest",
                     [](shell::AccessList&, std::vector<std::string>& permissions) {
                       permissions.push_back("core:clipboard:allow-read");
                     },
                     {"tts_speak"},
                     {"plugin:clipboard|read"},
                     {"core:clipboard:allow-read"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
