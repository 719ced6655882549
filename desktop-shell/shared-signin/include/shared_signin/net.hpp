#pragma once
// HTTPS exchanges with the platform's single-sign-on endpoints.
// The request formats and the reply classification are a contract with the platform: keep them byte for byte.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shared_signin/secret.hpp"

namespace signin {

// Why a request failed; the codes are fixed. Nothing else is carried: the transport's error is dropped.
enum class NetError { kRefused = 0, kUnavailable = 1, kBadReply = 2 };

// The session that a ticket exchange hands back.
struct ClientSession {
  std::string user_id;
  Secret token;
  Secret refresh_token;
};

// The access token and the rotated refresh token of a refresh.
struct RefreshedTokens {
  Secret token;
  Secret refresh_token;
};

// How long a request may take: the connection, the reply head (counted from the start) and the body
// (counted from when reading it starts).
struct NetLimits {
  std::chrono::milliseconds connect{4000};
  std::chrono::milliseconds head{8000};
  std::chrono::milliseconds body{8000};
};

// One header of a request; the value may carry a token.
struct RequestHeader {
  std::string name;
  Secret value;
};

class HttpReply;

// A blocking HTTPS client bound to the platform origin. One caller at a time; it may move between threads.
class SigninHttpClient {
 public:
  // Test-only: another origin ("https://127.0.0.1:port"), a CA file instead of the system's (empty: the
  // system's) and other limits. The release build reaches none of these.
  static SigninHttpClient for_testing(std::string origin, std::string ca_file, NetLimits limits);

  SigninHttpClient(SigninHttpClient&& other) noexcept;
  SigninHttpClient& operator=(SigninHttpClient&&) = delete;
  SigninHttpClient(const SigninHttpClient&) = delete;
  SigninHttpClient& operator=(const SigninHttpClient&) = delete;
  ~SigninHttpClient();

  // POSTs `body` as JSON to origin + path and blocks until the reply head has arrived. Nothing when the
  // request could not be sent or no head came in time (a header value that HTTP forbids is never sent).
  // The reply borrows this client: drop it before the next request.
  std::optional<HttpReply> post(std::string_view path, const std::vector<RequestHeader>& headers,
                                const Secret& body);

  const NetLimits& limits() const { return limits_; }

 private:
  friend SigninHttpClient signin_http_client();
  friend class HttpReply;
  // The curl handles and the state of the request under way (net_client.cpp). libcurl is loaded at run
  // time, so its header stays out of this one.
  struct Transfer;

  SigninHttpClient(std::string origin, std::string ca_file, NetLimits limits);
  bool ensure_handles();
  bool configure();
  bool configure_fallback();
  // Drives the transfer until `done()` or the deadline; false on a transport failure or time-out.
  template <class Done>
  bool pump(std::chrono::steady_clock::time_point deadline, Done done);
  void end_transfer();
  // `transfer` is the client's Transfer.
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* transfer);
  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* transfer);

  std::string origin_;
  std::string ca_file_;
  NetLimits limits_;
  std::unique_ptr<Transfer> transfer_;  // built with the handles, on the first request
};

// A reply whose head has arrived; the body is read only when asked for. Ending it drops the transfer.
class HttpReply {
 public:
  HttpReply(HttpReply&& other) noexcept : client_(other.client_), status_(other.status_) { other.client_ = nullptr; }
  HttpReply& operator=(HttpReply&&) = delete;
  HttpReply(const HttpReply&) = delete;
  HttpReply& operator=(const HttpReply&) = delete;
  ~HttpReply();

  long status() const { return status_; }

  // Blocks until the whole body is in, at most the client's body limit from now; nothing on a read
  // failure or at the limit.
  std::optional<std::string> read_body();

 private:
  friend class SigninHttpClient;
  HttpReply(SigninHttpClient* client, long status) : client_(client), status_(status) {}
  SigninHttpClient* client_;
  long status_;
};

// The release client: compiled-in origin, the system's CAs, connect 4 s, head 8 s, body 8 s and the
// sign-in User-Agent. Never fails (a client with all defaults stands in if the tuned one cannot be built).
SigninHttpClient signin_http_client();

// Classifies a reply: 401/403 refused; 2xx with a body that is one JSON value gives the value, any other
// 2xx bad reply; every other status unavailable. Blocks while it reads the body.
std::variant<nlohmann::json, NetError> read_json_reply(HttpReply reply);

// POST /api/sso/ticket with the access token as given; the ticket (at least 16 bytes). Blocks.
std::variant<Secret, NetError> mint_ticket(SigninHttpClient& client, const Secret& access_token);

// POST /api/sso/client-session with the ticket as given. Blocks.
std::variant<ClientSession, NetError> exchange_ticket(SigninHttpClient& client, const Secret& ticket);

// POST /api/auth/refresh: rotates the refresh token. Blocks.
std::variant<RefreshedTokens, NetError> refresh_session(SigninHttpClient& client, const Secret& refresh_token);

// POST /api/auth/logout asking for the sign-out everywhere; every outcome is ignored. Blocks up to the limits.
void logout_everywhere(SigninHttpClient& client, const Secret& refresh_token);

}  // namespace signin
