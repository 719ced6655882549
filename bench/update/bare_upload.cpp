// The floor of the update benchmark: the least a WebKitGTK program does to take base64 chunks
// from a page. A custom scheme, secure and CORS-enabled, whose handler reads the POST body,
// decodes it with g_base64_decode, appends it to a file and answers the bytes so far.
// Usage: bench_bare_upload <address> <output file>.

#include <fcntl.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// main opens this before the main loop starts, and on_request appends every decoded chunk to it.
int output = -1;
guint64 received = 0;

void answer(WebKitURISchemeRequest* request, guint status, const std::string& text) {
  // The GBytes wraps the string's memory without copying it, and the response may be read after
  // this function has returned. The string therefore lives on the heap until the last reference to
  // the bytes is dropped and the free function deletes it.
  auto* owned = new std::string(text);
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(owned->size()));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", "application/json");
  // The page's origin differs from that of the custom scheme, so the answer has to name it for the
  // page to be let read the reply; without an Origin header, any origin is allowed.
  const char* origin = soup_message_headers_get_one(webkit_uri_scheme_request_get_http_headers(request), "Origin");
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", origin != nullptr ? origin : "*");
  // The response takes over the headers, which is why they are not released with the other objects
  // below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  // Every answer is valid JSON to match its content type: a quoted string for an error, a bare
  // number for success.
  if (body == nullptr) return answer(request, 400, "\"no body\"");
  std::string text;
  char buffer[16384];
  for (gssize got; (got = g_input_stream_read(body, buffer, sizeof buffer, nullptr, nullptr)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  g_object_unref(body);
  gsize size = 0;
  // Each body is decoded on its own, so a chunk must be complete base64: "TWFu" gives 3 bytes.
  guchar* decoded = g_base64_decode(text.c_str(), &size);
  bool written = true;
  for (gsize done = 0; done < size;) {
    // write may take less than it was offered. If 60000 of 100000 bytes go out first, the next
    // call starts at offset 60000 with 40000 left.
    const ssize_t wrote = write(output, decoded + done, size - done);
    if (wrote <= 0) {
      written = false;
      break;
    }
    done += static_cast<gsize>(wrote);
  }
  g_free(decoded);
  if (!written) return answer(request, 500, "\"write failed\"");
  // Counted only after the whole chunk is written, so the total answered never includes a failed
  // chunk.
  received += size;
  answer(request, 200, std::to_string(received));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: bench_bare_upload <address> <output file>\n", stderr);
    return 2;
  }
  output = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (output < 0) {
    std::perror(argv[2]);
    return 1;
  }
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  // The scheme is set up on the default context, which the view created below uses, before the
  // page loads and can send requests. Marking it secure lets an https page call it without being
  // stopped for mixed content.
  webkit_web_context_register_uri_scheme(context, "bare-ipc", &on_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare-ipc");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare-ipc");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
