#pragma once
// The compiled application context the window layer is built from: identity, settings,
// assets, permissions, the resolved capability, the window icon and the page-side scripts.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell_appcontext/capability.hpp"
#include "shell_appcontext/embedded_assets.hpp"
#include "shell_appcontext/permission_manifest.hpp"
#include "shell_appcontext/window_icon.hpp"

namespace shell {

struct BuildConfig {
  std::string frontend_dist;                 // "../dist-stub"
  std::optional<std::string> dev_url;        // none
  std::vector<std::string> before_build;     // commands run before building: none
};

struct BundleConfig {
  std::vector<std::string> icons;  // paths under the panel's folder, in order
  std::string release;
  std::string minimum_macos;
  std::string minimum_ios;
};

enum class IpcPattern {
  kPlain,  // pages talk to the bridge directly, no isolation frame
};

struct SecurityConfig {
  std::optional<std::string> csp;  // none: no content-security policy is injected
  IpcPattern ipc_pattern = IpcPattern::kPlain;
  bool global_script_interface = true;  // publish window.__VANDIK_SHELL__ in every window
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  BuildConfig build;
  BundleConfig bundle;
  std::size_t configured_windows = 0;  // windows declared in configuration: all are made in code
  bool tray_icon = false;
  SecurityConfig security;
  std::map<std::string, std::string> plugins;
};

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build_metadata;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// Page-side scripts of the window layer itself; the window layer owns their text.
enum class GlobalScript {
  kInvokeInterface,  // window.__VANDIK_SHELL__ with invoke() and listen()
};

struct AppContext {
  AppConfig config;
  std::unique_ptr<EmbeddedAssets> assets;  // never null in a built context
  PackageInfo package;
  AccessList access;
  Capability capability;
  WindowIcon default_icon;
  std::vector<GlobalScript> global_scripts;
};

}  // namespace shell
