#include <cstdint>
#include <span>

#include "vandik_config/app_context.hpp"

namespace vandik::config {

// Written by the build: the placeholder page, compressed with the brotli tool (see CMakeLists.txt).
std::span<const std::uint8_t> index_html_brotli();

shell::EmbeddedAssets embedded_assets() {
  return shell::EmbeddedAssets({shell::EmbeddedAsset{"/index.html", index_html_brotli()}});
}

}  // namespace vandik::config
