#include "net_curl.hpp"

#include <dlfcn.h>

namespace signin {

namespace {

// The soname of Debian's libcurl4-openssl build, whose headers we compile against.
constexpr const char* kCurlLibrary = "libcurl.so.4";
// The OpenSSL that this libcurl is built on; already loaded with it.
constexpr const char* kSslLibrary = "libssl.so.3";

template <class F>
bool bind(void* library, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(library, name));
  return slot != nullptr;
}

CurlApi* load() {
  void* library = dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  static CurlApi api;
  bool ok = bind(library, "curl_easy_init", api.easy_init) && bind(library, "curl_easy_setopt", api.easy_setopt) &&
            bind(library, "curl_easy_getinfo", api.easy_getinfo) && bind(library, "curl_easy_reset", api.easy_reset) &&
            bind(library, "curl_easy_cleanup", api.easy_cleanup) && bind(library, "curl_multi_init", api.multi_init) &&
            bind(library, "curl_multi_add_handle", api.multi_add_handle) &&
            bind(library, "curl_multi_remove_handle", api.multi_remove_handle) &&
            bind(library, "curl_multi_perform", api.multi_perform) && bind(library, "curl_multi_poll", api.multi_poll) &&
            bind(library, "curl_multi_info_read", api.multi_info_read) &&
            bind(library, "curl_multi_cleanup", api.multi_cleanup) &&
            bind(library, "curl_slist_append", api.slist_append) &&
            bind(library, "curl_slist_free_all", api.slist_free_all);
  void* ssl = dlopen(kSslLibrary, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  // Without it the requests could not keep their TLS secrets out of SSLKEYLOGFILE: send none.
  ok = ok && ssl != nullptr && bind(ssl, "SSL_CTX_set_keylog_callback", api.ssl_ctx_set_keylog_callback);
  // The library stays loaded for the life of the process: handles may outlive any one client.
  return ok ? &api : nullptr;
}

}  // namespace

const CurlApi* curl_api() {
  static const CurlApi* api = load();
  return api;
}

}  // namespace signin
