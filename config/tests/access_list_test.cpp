#include <gtest/gtest.h>

#include <ostream>

#include <set>
#include <string>
#include <vector>

#include "test_support/print_row.hpp"
#include "vandik_config/app_context.hpp"

namespace {

using test_support::PrintTo;

const std::vector<std::string> kPageCommands = {
    "mivo_devtools",       "mivo_private_window",   "mivo_set_options",     "vandik_app_ready",
    "vandik_gate_open",    "vandik_gate_show",      "vandik_open_app_window", "vandik_open_window",
    "vandik_signin_forget", "vandik_signin_forget_here", "vandik_signin_mint", "vandik_signin_share",
    "vandik_signin_state", "vandik_update_begin",   "vandik_update_chunk",  "vandik_update_install",
    "vandik_window_ctl",   "tts_available",         "tts_speak",            "tts_stop",
};

const shell::PermissionManifest& app_acl() {
  static const shell::AccessList list = vandik::config::access_list();
  return list.at("__app-acl__");
}

TEST(AccessList, ElevenManifestsInKeyOrder) {
  const shell::AccessList list = vandik::config::access_list();
  std::vector<std::string> keys;
  for (const auto& [key, manifest] : list) {
    keys.push_back(key);
    EXPECT_EQ(manifest.key, key);
    EXPECT_TRUE(manifest.permission_sets.empty()) << key;
  }
  const std::vector<std::string> expected = {"__app-acl__", "core",      "core:app",       "core:event",
                                             "core:image",  "core:menu", "core:path",      "core:resources",
                                             "core:tray",   "core:webview", "core:window"};
  EXPECT_EQ(keys, expected);
}

TEST(AppAcl, FortyPermissionsAllowBeforeDeny) {
  const auto& acl = app_acl();
  ASSERT_EQ(acl.permissions.size(), 40u);
  EXPECT_FALSE(acl.default_set.has_value());
  std::size_t index = 0;
  std::string previous;
  for (const auto& [id, permission] : acl.permissions) {
    EXPECT_EQ(id.starts_with("allow-"), index < 20) << id;
    EXPECT_LT(previous, id);
    previous = id;
    ++index;
  }
}

struct AclCase {
  const char* command;
  const char* allow;
  const char* deny;
};

class AppAclRule : public testing::TestWithParam<AclCase> {};

TEST_P(AppAclRule, OneAllowAndOneDenyPerCommand) {
  const auto& acl = app_acl();
  const AclCase& c = GetParam();
  ASSERT_TRUE(acl.permissions.contains(c.allow));
  ASSERT_TRUE(acl.permissions.contains(c.deny));
  const shell::Permission& allow = acl.permissions.at(c.allow);
  const shell::Permission& deny = acl.permissions.at(c.deny);
  EXPECT_EQ(allow, (shell::Permission{c.allow, std::nullopt, {c.command}, {}}));
  EXPECT_EQ(deny, (shell::Permission{c.deny, std::nullopt, {}, {c.command}}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AppAclRule,
    testing::Values(AclCase{"mivo_devtools", "allow-mivo-devtools", "deny-mivo-devtools"},
                    AclCase{"mivo_private_window", "allow-mivo-private-window", "deny-mivo-private-window"},
                    AclCase{"mivo_set_options", "allow-mivo-set-options", "deny-mivo-set-options"},
                    AclCase{"vandik_app_ready", "allow-vandik-app-ready", "deny-vandik-app-ready"},
                    AclCase{"vandik_gate_open", "allow-vandik-gate-open", "deny-vandik-gate-open"},
                    AclCase{"vandik_gate_show", "allow-vandik-gate-show", "deny-vandik-gate-show"},
                    AclCase{"vandik_open_app_window", "allow-vandik-open-app-window", "deny-vandik-open-app-window"},
                    AclCase{"vandik_open_window", "allow-vandik-open-window", "deny-vandik-open-window"},
                    AclCase{"vandik_signin_forget", "allow-vandik-signin-forget", "deny-vandik-signin-forget"},
                    AclCase{"vandik_signin_forget_here", "allow-vandik-signin-forget-here",
                            "deny-vandik-signin-forget-here"},
                    AclCase{"vandik_signin_mint", "allow-vandik-signin-mint", "deny-vandik-signin-mint"},
                    AclCase{"vandik_signin_share", "allow-vandik-signin-share", "deny-vandik-signin-share"},
                    AclCase{"vandik_signin_state", "allow-vandik-signin-state", "deny-vandik-signin-state"},
                    AclCase{"vandik_update_begin", "allow-vandik-update-begin", "deny-vandik-update-begin"},
                    AclCase{"vandik_update_chunk", "allow-vandik-update-chunk", "deny-vandik-update-chunk"},
                    AclCase{"vandik_update_install", "allow-vandik-update-install", "deny-vandik-update-install"},
                    AclCase{"vandik_window_ctl", "allow-vandik-window-ctl", "deny-vandik-window-ctl"},
                    AclCase{"tts_available", "allow-tts-available", "deny-tts-available"},
                    AclCase{"tts_speak", "allow-tts-speak", "deny-tts-speak"},
                    AclCase{"tts_stop", "allow-tts-stop", "deny-tts-stop"}),
    [](const auto& info) { return std::string(info.param.command); });

TEST(AppAcl, CoversExactlyThePageCommands) {
  std::set<std::string> allowed, denied;
  for (const auto& [id, permission] : app_acl().permissions) {
    allowed.insert(permission.allowed_commands.begin(), permission.allowed_commands.end());
    denied.insert(permission.denied_commands.begin(), permission.denied_commands.end());
  }
  const std::set<std::string> expected(kPageCommands.begin(), kPageCommands.end());
  EXPECT_EQ(allowed, expected);
  EXPECT_EQ(denied, expected);
}

TEST(CoreManifest, DefaultSetListsTheGroupsInOrder) {
  const shell::AccessList list = vandik::config::access_list();
  const auto& core = list.at("core");
  EXPECT_TRUE(core.permissions.empty());
  ASSERT_TRUE(core.default_set.has_value());
  EXPECT_EQ(core.default_set->identifier, "default");
  const std::vector<std::string> expected = {
      "core:path:default", "core:event:default", "core:window:default",    "core:webview:default",
      "core:app:default",  "core:image:default", "core:resources:default", "core:menu:default",
      "core:tray:default"};
  EXPECT_EQ(core.default_set->permissions, expected);
}

// The commands a group's default set allows, resolved through its permissions.
std::set<std::string> default_commands(const shell::PermissionManifest& manifest) {
  std::set<std::string> commands;
  for (const std::string& id : manifest.default_set->permissions) {
    const shell::Permission& p = manifest.permissions.at(id);
    EXPECT_TRUE(p.denied_commands.empty()) << id;
    commands.insert(p.allowed_commands.begin(), p.allowed_commands.end());
  }
  return commands;
}

struct GroupCase {
  const char* group;
  std::set<std::string> defaults;
};

class GroupDefaults : public testing::TestWithParam<GroupCase> {};

TEST_P(GroupDefaults, AllowExactlyTheGrantedQueries) {
  const shell::AccessList list = vandik::config::access_list();
  const auto& manifest = list.at(std::string("core:") + GetParam().group);
  ASSERT_TRUE(manifest.default_set.has_value());
  EXPECT_EQ(manifest.default_set->identifier, "default");
  EXPECT_EQ(default_commands(manifest), GetParam().defaults);
  // Every declared command has its allow and deny pair.
  for (const auto& [id, permission] : manifest.permissions) {
    EXPECT_EQ(permission.allowed_commands.size() + permission.denied_commands.size(), 1u) << id;
  }
  EXPECT_EQ(manifest.permissions.size() % 2, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GroupDefaults,
    testing::Values(
        GroupCase{"app",
                  {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
                   "supports_multiple_windows", "version"}},
        GroupCase{"event", {"emit", "emit_to", "listen", "unlisten"}},
        GroupCase{"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
        GroupCase{"menu",
                  {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                   "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
                   "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked",
                   "set_enabled", "set_icon", "set_text", "text"}},
        GroupCase{"path",
                  {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                   "resolve_directory"}},
        GroupCase{"resources", {"close"}},
        GroupCase{"tray",
                  {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
                   "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
                   "set_visible"}},
        GroupCase{"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        GroupCase{"window",
                  {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
                   "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
                   "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                   "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
                   "outer_position", "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme",
                   "title"}}),
    [](const auto& info) { return std::string(info.param.group); });

TEST(CoreManifest, NinetyTwoDefaultCommandsInAll) {
  const shell::AccessList list = vandik::config::access_list();
  std::size_t total = 0;
  for (const auto& [key, manifest] : list) {
    if (key == "core" || key == "__app-acl__") continue;
    total += default_commands(manifest).size();
  }
  EXPECT_EQ(total, 92u);
}

TEST(CoreManifest, WindowChangingCommandsAreDeclaredButNotDefault) {
  const shell::AccessList list = vandik::config::access_list();
  const auto& window = list.at("core:window");
  EXPECT_TRUE(window.permissions.contains("allow-set-size"));
  EXPECT_EQ(default_commands(window).count("set_size"), 0u);
  const auto& webview = list.at("core:webview");
  EXPECT_TRUE(webview.permissions.contains("allow-create-webview-window"));
  EXPECT_EQ(default_commands(webview).count("create_webview_window"), 0u);
}

}  // namespace
