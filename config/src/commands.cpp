#include "commands.hpp"

#include <array>

namespace vandik::config {

namespace {

using namespace std::string_view_literals;


constexpr std::array kAppDefaults = {
    "bundle_type"sv, "identifier"sv, "name"sv, "register_listener"sv, "remove_listener"sv,
    "shell_version"sv, "supports_multiple_windows"sv, "version"sv,
};
constexpr std::array kAppUngranted = {
    "app_hide"sv, "app_show"sv, "default_window_icon"sv, "fetch_data_store_identifiers"sv,
    "remove_data_store"sv, "set_app_theme"sv, "set_dock_visibility"sv,
};

constexpr std::array kEventDefaults = {"emit"sv, "emit_to"sv, "listen"sv, "unlisten"sv};

constexpr std::array kImageDefaults = {"from_bytes"sv, "from_path"sv, "new"sv, "rgba"sv, "size"sv};

constexpr std::array kMenuDefaults = {
    "append"sv,         "create_default"sv,         "get"sv,
    "insert"sv,         "is_checked"sv,             "is_enabled"sv,
    "items"sv,          "new"sv,                    "popup"sv,
    "prepend"sv,        "remove"sv,                 "remove_at"sv,
    "set_accelerator"sv, "set_as_app_menu"sv,       "set_as_help_menu_for_nsapp"sv,
    "set_as_window_menu"sv, "set_as_windows_menu_for_nsapp"sv, "set_checked"sv,
    "set_enabled"sv,    "set_icon"sv,               "set_text"sv,
    "text"sv,
};

constexpr std::array kPathDefaults = {
    "basename"sv, "dirname"sv, "extname"sv, "is_absolute"sv,
    "join"sv,     "normalize"sv, "resolve"sv, "resolve_directory"sv,
};

constexpr std::array kResourcesDefaults = {"close"sv};

constexpr std::array kTrayDefaults = {
    "get_by_id"sv,       "new"sv,          "remove_by_id"sv,
    "set_icon"sv,        "set_icon_as_template"sv, "set_icon_with_as_template"sv,
    "set_menu"sv,        "set_show_menu_on_left_click"sv, "set_temp_dir_path"sv,
    "set_title"sv,       "set_tooltip"sv,  "set_visible"sv,
};

constexpr std::array kWebviewDefaults = {
    "get_all_webviews"sv, "internal_toggle_devtools"sv, "webview_position"sv, "webview_size"sv,
};
constexpr std::array kWebviewUngranted = {
    "create_webview"sv,      "create_webview_window"sv, "reparent"sv,
    "set_webview_focus"sv,   "set_webview_position"sv,  "set_webview_size"sv,
    "set_webview_zoom"sv,    "webview_close"sv,         "webview_hide"sv,
    "webview_show"sv,
};

constexpr std::array kWindowDefaults = {
    "activity_name"sv,     "available_monitors"sv, "current_monitor"sv,
    "cursor_position"sv,   "get_all_windows"sv,    "inner_position"sv,
    "inner_size"sv,        "internal_toggle_maximize"sv, "is_always_on_top"sv,
    "is_closable"sv,       "is_decorated"sv,       "is_enabled"sv,
    "is_focused"sv,        "is_fullscreen"sv,      "is_maximizable"sv,
    "is_maximized"sv,      "is_minimizable"sv,     "is_minimized"sv,
    "is_resizable"sv,      "is_visible"sv,         "monitor_from_point"sv,
    "outer_position"sv,    "outer_size"sv,         "primary_monitor"sv,
    "scale_factor"sv,      "scene_identifier"sv,   "theme"sv,
    "title"sv,
};
constexpr std::array kWindowUngranted = {
    "center"sv,          "close"sv,            "create"sv,            "destroy"sv,
    "hide"sv,            "maximize"sv,         "minimize"sv,          "request_user_attention"sv,
    "set_always_on_top"sv, "set_closable"sv,   "set_decorations"sv,   "set_enabled"sv,
    "set_focus"sv,       "set_fullscreen"sv,   "set_icon"sv,          "set_max_size"sv,
    "set_maximizable"sv, "set_min_size"sv,     "set_minimizable"sv,   "set_position"sv,
    "set_resizable"sv,   "set_size"sv,         "set_title"sv,         "show"sv,
    "start_dragging"sv,  "start_resize_dragging"sv, "toggle_maximize"sv, "unmaximize"sv,
    "unminimize"sv,
};

constexpr std::array<std::string_view, 0> kNone{};

constexpr std::array kGroups = {
    FrameworkGroup{"app", kAppDefaults, kAppUngranted},
    FrameworkGroup{"event", kEventDefaults, kNone},
    FrameworkGroup{"image", kImageDefaults, kNone},
    FrameworkGroup{"menu", kMenuDefaults, kNone},
    FrameworkGroup{"path", kPathDefaults, kNone},
    FrameworkGroup{"resources", kResourcesDefaults, kNone},
    FrameworkGroup{"tray", kTrayDefaults, kNone},
    FrameworkGroup{"webview", kWebviewDefaults, kWebviewUngranted},
    FrameworkGroup{"window", kWindowDefaults, kWindowUngranted},
};

constexpr std::array kCoreDefaultOrder = {
    "core:path:default"sv, "core:event:default"sv, "core:window:default"sv,
    "core:webview:default"sv, "core:app:default"sv, "core:image:default"sv,
    "core:resources:default"sv, "core:menu:default"sv, "core:tray:default"sv,
};

std::string hyphenated(std::string_view command) {
  std::string out(command);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

}  // namespace

std::string allow_permission(std::string_view command) { return "allow-" + hyphenated(command); }
std::string deny_permission(std::string_view command) { return "deny-" + hyphenated(command); }

std::span<const FrameworkGroup> framework_groups() { return kGroups; }
std::span<const std::string_view> core_default_order() { return kCoreDefaultOrder; }

}  // namespace vandik::config
