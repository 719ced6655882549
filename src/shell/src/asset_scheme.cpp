/*
 * Answers web view requests on the asset scheme from the embedded assets. WebKit calls the
 * registered callback, which turns the address into a key, looks it up and finishes the request
 * with the content or an error status.
 */
#include "asset_scheme.hpp"

#include <string>

#include "asset_paths.hpp"
#include "scheme_response.hpp"

namespace shell {
namespace {

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* assets = static_cast<const EmbeddedAssets*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<std::string> key = uri != nullptr ? asset_key_for_uri(uri) : std::nullopt;
  if (!key) {
    finish_scheme_request(request, 404, "text/plain", "not found");
    return;
  }
  // The lookup has two layers: a failed result means the asset could not be produced and gives
  // 500, while a successful but empty one means there is no such key and gives 404.
  auto found = assets->lookup(*key);
  if (!found) {
    finish_scheme_request(request, 500, "text/plain", "broken asset");
    return;
  }
  if (!found.value()) {
    finish_scheme_request(request, 404, "text/plain", "not found");
    return;
  }
  finish_scheme_request(request, 200, asset_mime_type(*key), std::move(*found.value()));
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  try {
    serve(request, data);
  } catch (...) {
    // Only allocation can throw here; the request must still be answered.
    fail_scheme_request(request, "asset unavailable");
  }
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const EmbeddedAssets* assets) {
  const std::string scheme(kAssetScheme);
  // The const_cast only fits the pointer into WebKit's untyped user data; serve() casts it back to
  // const. No destroy callback is passed because the assets stay owned by the caller.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &on_asset_request,
                                         const_cast<EmbeddedAssets*>(assets), nullptr);
  // Secure, so that its pages may reach https and the bridge without mixed-content blocks.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        scheme.c_str());
}

}  // namespace shell
