#include "asset_scheme.hpp"

#include <libsoup/soup.h>

#include <string>

#include "asset_paths.hpp"

namespace shell {
namespace {

void finish(WebKitURISchemeRequest* request, guint status, std::string_view type, std::string body) {
  auto* bytes_owner = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(bytes_owner->data(), bytes_owner->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); },
                                             bytes_owner);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  const std::string type_text(type);
  webkit_uri_scheme_response_set_content_type(response, type_text.c_str());
  // The content type set above does not always reach the page; the header does.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type_text.c_str());
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* assets = static_cast<const EmbeddedAssets*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<std::string> key = uri != nullptr ? asset_key_for_uri(uri) : std::nullopt;
  if (!key) {
    finish(request, 404, "text/plain", "not found");
    return;
  }
  auto found = assets->lookup(*key);
  if (!found) {
    finish(request, 500, "text/plain", "broken asset");
    return;
  }
  if (!found.value()) {
    finish(request, 404, "text/plain", "not found");
    return;
  }
  finish(request, 200, asset_mime_type(*key), std::move(*found.value()));
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  try {
    serve(request, data);
  } catch (...) {
    // Only allocation can throw here; the request must still be answered.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "asset unavailable");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const EmbeddedAssets* assets) {
  const std::string scheme(kAssetScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &on_asset_request,
                                         const_cast<EmbeddedAssets*>(assets), nullptr);
  // Secure, so that its pages may reach https and the bridge without mixed-content blocks.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        scheme.c_str());
}

}  // namespace shell
