#pragma once
// The local asset scheme: serves the embedded assets to web views.

#include <webkit2/webkit2.h>

#include "shell_appcontext/embedded_assets.hpp"

namespace shell {

// Registers the asset scheme on `context`, marked secure, serving `assets` (which must outlive
// the context's use). Main thread; once per context.
void register_asset_scheme(WebKitWebContext* context, const EmbeddedAssets* assets);

}  // namespace shell
