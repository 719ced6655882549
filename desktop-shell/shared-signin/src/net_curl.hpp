#pragma once
// libcurl, loaded when the first request is sent rather than when the program starts: its dependencies
// cost about 9 ms to load, which the one-shot state mode, which never sends a request, should not pay.

#include <curl/curl.h>

namespace signin {

struct CurlApi {
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_reset)(CURL*);
  void (*easy_cleanup)(CURL*);
  CURLM* (*multi_init)();
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_perform)(CURLM*, int*);
  CURLMcode (*multi_poll)(CURLM*, curl_waitfd*, unsigned int, int, int*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  CURLMcode (*multi_cleanup)(CURLM*);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  // OpenSSL's SSL_CTX_set_keylog_callback, from the libssl that curl loaded.
  void (*ssl_ctx_set_keylog_callback)(void* ctx, void* callback);
};

// The library's entry points, loaded once (thread-safe); nullptr when libcurl cannot be loaded.
const CurlApi* curl_api();

}  // namespace signin
