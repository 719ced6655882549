#pragma once
// Answers to requests on the layer's custom schemes (the bridge and the local assets).

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace shell {

// Answers `request` at once with `status`, `content_type` and `body`, never cached. `allow_origin`,
// when given, is echoed as Access-Control-Allow-Origin so that the calling page may read the
// answer. Main thread; once per request.
void finish_scheme_request(WebKitURISchemeRequest* request, guint status, std::string_view content_type,
                           std::string body, const std::string* allow_origin = nullptr);

// Ends `request` with a load error carrying `message`. Main thread; once per request.
void fail_scheme_request(WebKitURISchemeRequest* request, const char* message);

}  // namespace shell
