// The blocking HTTPS client of the sign-in requests, on libcurl's multi interface so that the reply head
// and the body each get a deadline of their own.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "net_curl.hpp"
#include "shared_signin/net.hpp"

namespace signin {

namespace {

constexpr const char* kUserAgent = "VandikDesktop-Signin/0.1.0";
// What stands in when the tuned client cannot be built: one 30 s limit, no connect limit of our own.
constexpr NetLimits kFallbackLimits{std::chrono::milliseconds(30000), std::chrono::milliseconds(30000),
                                    std::chrono::milliseconds(30000)};

// HTTP field values: tab and visible bytes (obs-text included); no other control byte, no DEL. A line
// break here would split the header, so such a request is never sent.
bool is_header_value(std::string_view value) {
  for (unsigned char c : value) {
    if (c == '\t') continue;
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

bool is_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c <= 0x20 || c >= 0x7f || c == ':') return false;
  }
  return true;
}

// A transfer given up while its host name is still being resolved would otherwise wait for curl's
// resolver thread, and a name server that never answers holds getaddrinfo() for 10 s or more, far past
// our limits. With this set curl leaves that thread to end on its own. Best effort: older curl lacks it.
void skip_resolver_wait(CURL* easy) { curl_api()->easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L); }

// curl writes the TLS secrets of every connection to the file named by SSLKEYLOGFILE, through a callback
// it sets on the TLS context; these connections carry tokens, so it is taken off again before the
// handshake. curl calls this after its own set-up of the context.
CURLcode on_ssl_context(CURL*, void* ssl_context, void*) {
  curl_api()->ssl_ctx_set_keylog_callback(ssl_context, nullptr);
  return CURLE_OK;
}

// Required: a client that cannot keep the key log off sends nothing.
bool keep_key_log_off(CURL* easy) {
  return curl_api()->easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &on_ssl_context) == CURLE_OK;
}

}  // namespace

// Owners of the curl handles, released through the library loaded at run time.
struct EasyCleanup {
  void operator()(CURL* easy) const { curl_api()->easy_cleanup(easy); }
};
struct MultiCleanup {
  void operator()(CURLM* multi) const { curl_api()->multi_cleanup(multi); }
};
struct HeaderListFree {
  void operator()(curl_slist* list) const { curl_api()->slist_free_all(list); }
};

struct SigninHttpClient::Transfer {
  std::unique_ptr<CURL, EasyCleanup> easy;
  std::unique_ptr<CURLM, MultiCleanup> multi;  // released before `easy`, as curl asks
  std::unique_ptr<curl_slist, HeaderListFree> header_list;
  bool in_transfer = false;
  bool finished = false;
  CURLcode result = CURLE_OK;
  bool head_done = false;
  long status = 0;
  std::string received;
  Secret body;
};

SigninHttpClient::SigninHttpClient(std::string origin, std::string ca_file, NetLimits limits)
    : origin_(std::move(origin)), ca_file_(std::move(ca_file)), limits_(limits) {}

// The handles are built on the first request, so that a context that sends nothing never loads libcurl.
bool SigninHttpClient::ensure_handles() {
  if (transfer_ != nullptr && transfer_->easy) return true;
  const CurlApi* curl = curl_api();
  if (curl == nullptr) return false;
  if (transfer_ == nullptr) transfer_ = std::make_unique<Transfer>();
  Transfer& t = *transfer_;
  t.easy.reset(curl->easy_init());
  t.multi.reset(curl->multi_init());
  if (t.easy && t.multi && configure()) return true;
  if (!t.easy) t.easy.reset(curl->easy_init());
  if (!t.multi) t.multi.reset(curl->multi_init());
  if (!t.easy || !t.multi) {
    std::fputs("Client::new()\n", stderr);
    std::abort();
  }
  if (configure_fallback()) return true;
  t.multi.reset();
  t.easy.reset();
  return false;
}

// The callbacks point at the transfer, which stays where it is when the client moves; still, a client
// may only move while idle (between requests).
SigninHttpClient::SigninHttpClient(SigninHttpClient&& other) noexcept = default;

SigninHttpClient::~SigninHttpClient() {
  if (transfer_ == nullptr) return;
  end_transfer();
}

SigninHttpClient SigninHttpClient::for_testing(std::string origin, std::string ca_file, NetLimits limits) {
  return SigninHttpClient(std::move(origin), std::move(ca_file), limits);
}

SigninHttpClient signin_http_client() { return SigninHttpClient(VANDIK_PLATFORM_ORIGIN, std::string(), NetLimits{}); }

bool SigninHttpClient::configure() {
  const CurlApi& curl = *curl_api();
  CURL* easy = transfer_->easy.get();
  bool ok = curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connect.count())) ==
                CURLE_OK &&
            curl.easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK &&
            curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &SigninHttpClient::on_header) == CURLE_OK &&
            curl.easy_setopt(easy, CURLOPT_HEADERDATA, transfer_.get()) == CURLE_OK &&
            curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &SigninHttpClient::on_body) == CURLE_OK &&
            curl.easy_setopt(easy, CURLOPT_WRITEDATA, transfer_.get()) == CURLE_OK;
  if (ok && !ca_file_.empty()) ok = curl.easy_setopt(easy, CURLOPT_CAINFO, ca_file_.c_str()) == CURLE_OK;
  ok = ok && keep_key_log_off(easy);
  skip_resolver_wait(easy);
  return ok;
}

bool SigninHttpClient::configure_fallback() {
  const CurlApi& curl = *curl_api();
  CURL* easy = transfer_->easy.get();
  curl.easy_reset(easy);
  limits_ = kFallbackLimits;
  curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &SigninHttpClient::on_header);
  curl.easy_setopt(easy, CURLOPT_HEADERDATA, transfer_.get());
  curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &SigninHttpClient::on_body);
  curl.easy_setopt(easy, CURLOPT_WRITEDATA, transfer_.get());
  if (!ca_file_.empty()) curl.easy_setopt(easy, CURLOPT_CAINFO, ca_file_.c_str());
  const bool ok = keep_key_log_off(easy);
  skip_resolver_wait(easy);
  return ok;
}

std::size_t SigninHttpClient::on_header(char* data, std::size_t size, std::size_t count, void* transfer) {
  auto* t = static_cast<Transfer*>(transfer);
  std::string_view line(data, size * count);
  // The blank line ends a head; an informational (1xx) head is followed by the real one.
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_api()->easy_getinfo(t->easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) {
      t->status = status;
      t->head_done = true;
    }
  }
  return size * count;
}

std::size_t SigninHttpClient::on_body(char* data, std::size_t size, std::size_t count, void* transfer) {
  static_cast<Transfer*>(transfer)->received.append(data, size * count);
  return size * count;
}

template <class Done>
bool SigninHttpClient::pump(std::chrono::steady_clock::time_point deadline, Done done) {
  using namespace std::chrono;
  const CurlApi& curl = *curl_api();
  Transfer& t = *transfer_;
  while (true) {
    int running = 0;
    if (curl.multi_perform(t.multi.get(), &running) != CURLM_OK) return false;
    int left = 0;
    while (CURLMsg* msg = curl.multi_info_read(t.multi.get(), &left)) {
      if (msg->msg == CURLMSG_DONE) {
        t.finished = true;
        t.result = msg->data.result;
      }
    }
    if (done()) return true;
    if (t.finished) return false;
    auto remaining = duration_cast<milliseconds>(deadline - steady_clock::now());
    if (remaining.count() <= 0) return false;
    int wait_ms = static_cast<int>(std::min<milliseconds::rep>(remaining.count() + 1, 1000));
    if (curl.multi_poll(t.multi.get(), nullptr, 0, wait_ms, nullptr) != CURLM_OK) return false;
  }
}

void SigninHttpClient::end_transfer() {
  if (transfer_ == nullptr) return;
  Transfer& t = *transfer_;
  if (t.in_transfer) {
    curl_api()->multi_remove_handle(t.multi.get(), t.easy.get());
    t.in_transfer = false;
  }
  // curl copied each line, the Authorization one with its token.
  for (curl_slist* line = t.header_list.get(); line != nullptr; line = line->next) {
    if (line->data != nullptr) wipe_bytes(line->data, std::strlen(line->data));
  }
  t.header_list.reset();
  wipe_string(t.received);
  t.received.shrink_to_fit();
  t.body = Secret();
}

std::optional<HttpReply> SigninHttpClient::post(std::string_view path, const std::vector<RequestHeader>& headers,
                                                const Secret& body) {
  const auto start = std::chrono::steady_clock::now();
  if (!ensure_handles()) return std::nullopt;
  const CurlApi& curl = *curl_api();
  end_transfer();
  Transfer& t = *transfer_;
  t.finished = false;
  t.result = CURLE_OK;
  t.head_done = false;
  t.status = 0;

  std::string address = origin_ + std::string(path);
  // curl reads the body while the transfer runs, which may outlast the caller's copy.
  t.body = body;
  for (const RequestHeader& h : headers) {
    if (!is_header_name(h.name) || !is_header_value(h.value.reveal())) return std::nullopt;
  }
  // curl would otherwise add "Expect: 100-continue" to larger bodies; the platform gets only our headers.
  t.header_list.reset(curl.slist_append(nullptr, "Expect:"));  // end_transfer() emptied it
  for (const RequestHeader& h : headers) {
    Secret line(h.name + ": " + std::string(h.value.reveal()));
    curl_slist* next = curl.slist_append(t.header_list.get(), line.reveal().data());
    if (next == nullptr) return std::nullopt;
    (void)t.header_list.release();  // `next` is the same list, one line longer (or a new one)
    t.header_list.reset(next);
  }
  if (curl.easy_setopt(t.easy.get(), CURLOPT_URL, address.c_str()) != CURLE_OK ||
      curl.easy_setopt(t.easy.get(), CURLOPT_HTTPHEADER, t.header_list.get()) != CURLE_OK ||
      curl.easy_setopt(t.easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) != CURLE_OK ||
      curl.easy_setopt(t.easy.get(), CURLOPT_POSTFIELDS, t.body.reveal().data()) != CURLE_OK) {
    end_transfer();
    return std::nullopt;
  }
  if (curl.multi_add_handle(t.multi.get(), t.easy.get()) != CURLM_OK) return std::nullopt;
  t.in_transfer = true;
  if (!pump(start + limits_.head, [&t] { return t.head_done; })) {
    end_transfer();
    return std::nullopt;
  }
  return HttpReply(this, t.status);
}

HttpReply::~HttpReply() {
  if (client_ != nullptr) client_->end_transfer();
}

std::optional<std::string> HttpReply::read_body() {
  if (client_ == nullptr) return std::nullopt;
  SigninHttpClient& c = *client_;
  SigninHttpClient::Transfer& t = *c.transfer_;
  const auto deadline = std::chrono::steady_clock::now() + c.limits_.body;
  bool complete = c.pump(deadline, [&t] { return t.finished; }) || t.finished;
  if (!complete || t.result != CURLE_OK) return std::nullopt;
  std::string body = std::move(t.received);
  t.received.clear();
  return body;
}

}  // namespace signin
