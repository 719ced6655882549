#include "vandik_config/app_context.hpp"

#include <memory>

#include "identity.hpp"

namespace vandik::config {

shell::AppContext build_app_context(shell::EmbeddedAssets assets) {
  shell::AppContext context;
  context.config = app_config();
  context.assets = std::make_unique<shell::EmbeddedAssets>(std::move(assets));
  context.package = package_info();
  context.access = access_list();
  context.capability = capability(context.access);
  context.default_icon = window_icon();
  // Present because the global script interface is on; the initialization script relies on it.
  context.global_scripts = {shell::GlobalScript::kInvokeInterface};
  return context;
}

}  // namespace vandik::config
