/*
 * Answers WebKit custom scheme requests from memory, or ends them with an error. The body passes
 * from string to GBytes to input stream to response, each holding a reference to the one before,
 * so the local handles may let go on return.
 */
#include "scheme_response.hpp"

#include <libsoup/soup.h>

#include "handles.hpp"

namespace shell {

void finish_scheme_request(WebKitURISchemeRequest* request, guint status, std::string_view content_type,
                           std::string body, const std::string* allow_origin) {
  // On the heap because GBytes points into its buffer without copying; the free function deletes
  // it with the last reference, which may be long after this function returns.
  auto* owner = new std::string(std::move(body));
  const Bytes bytes(g_bytes_new_with_free_func(owner->data(), owner->size(),
                                               [](gpointer data) { delete static_cast<std::string*>(data); }, owner));
  const Object<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  const Object<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  // A string_view need not end in a null byte, which the C calls below rely on.
  const std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // The content type set above does not always reach the page; the header does.
  Owned<SoupMessageHeaders, &soup_message_headers_unref> headers(
      soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
  soup_message_headers_replace(headers.get(), "Content-Type", type.c_str());
  soup_message_headers_replace(headers.get(), "Cache-Control", "no-store");
  if (allow_origin != nullptr) {
    soup_message_headers_replace(headers.get(), "Access-Control-Allow-Origin", allow_origin->c_str());
  }
  // The response takes the headers over.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
  // Comes last: status, type and headers must be in place when WebKit takes the response.
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void fail_scheme_request(WebKitURISchemeRequest* request, const char* message) {
  const ErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, message));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

}  // namespace shell
