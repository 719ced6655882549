// The four sign-in requests and the classification of their replies.
#include <string>
#include <utility>

#include "shared_signin/net.hpp"

namespace signin {

namespace {

constexpr const char* kPanelId = "mivo-desktop";
constexpr std::size_t kMinTicketBytes = 16;

using json = nlohmann::json;

// Wipes every string in a JSON value: requests and replies carry tokens in ordinary memory.
void wipe_strings(json& value) {
  if (value.is_string()) {
    wipe_string(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    for (auto& member : value) wipe_strings(member);
  }
}

// A JSON value whose strings are wiped when it ends.
struct WipedJson {
  json& value;
  ~WipedJson() { wipe_strings(value); }
};

// Compact, keys sorted (the library keeps members in a sorted map). Nothing when a text is not UTF-8,
// which the writer cannot encode. Wipes the body's strings.
std::optional<Secret> serialise(json body) {
  WipedJson wiped{body};
  try {
    return Secret(body.dump());
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

// {"<key>": <secret>}; the text is moved in, so no unwiped copy is left behind.
json one_member(const char* key, const Secret& secret) {
  json body = json::object();
  body[key] = std::string(secret.reveal());
  return body;
}

std::vector<RequestHeader> json_headers() { return {RequestHeader{"Content-Type", Secret("application/json")}}; }

std::variant<json, NetError> send_and_read(SigninHttpClient& client, std::string_view path,
                                           std::vector<RequestHeader> headers, json body) {
  std::optional<Secret> text = serialise(std::move(body));
  if (!text) return NetError::kUnavailable;
  std::optional<HttpReply> reply = client.post(path, headers, *text);
  if (!reply) return NetError::kUnavailable;
  return read_json_reply(std::move(*reply));
}

// The member as a string, or nothing when absent, not a string, or the value is not an object.
std::optional<std::string> string_member(const json& value, const char* key) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::variant<json, NetError> read_json_reply(HttpReply reply) {
  const long status = reply.status();
  if (status == 401 || status == 403) return NetError::kRefused;
  if (status < 200 || status > 299) return NetError::kUnavailable;
  std::optional<std::string> body = reply.read_body();
  if (!body) return NetError::kBadReply;
  // The JSON reader would skip a byte order mark, which is not white space in JSON, and would stop at a
  // NUL byte as if the text ended there; a raw NUL is allowed nowhere in JSON.
  const bool refused = body->rfind("\xEF\xBB\xBF", 0) == 0 || body->find('\0') != std::string::npos;
  json value = refused ? json(json::value_t::discarded) : json::parse(*body, nullptr, /*allow_exceptions=*/false);
  { Secret wiped(std::move(*body)); }  // the text may carry tokens
  if (value.is_discarded()) return NetError::kBadReply;
  return value;
}

std::variant<Secret, NetError> mint_ticket(SigninHttpClient& client, const Secret& access_token) {
  std::vector<RequestHeader> headers;
  headers.push_back(RequestHeader{"Authorization", Secret("Bearer " + std::string(access_token.reveal()))});
  headers.push_back(RequestHeader{"Content-Type", Secret("application/json")});
  auto reply = send_and_read(client, "/api/sso/ticket", std::move(headers), json{{"panel", kPanelId}});
  if (auto* error = std::get_if<NetError>(&reply)) return *error;
  WipedJson wiped{std::get<json>(reply)};
  std::optional<std::string> ticket = string_member(std::get<json>(reply), "ticket");
  if (!ticket || ticket->size() < kMinTicketBytes) {
    if (ticket) wipe_string(*ticket);
    return NetError::kBadReply;
  }
  return Secret(std::move(*ticket));
}

std::variant<ClientSession, NetError> exchange_ticket(SigninHttpClient& client, const Secret& ticket) {
  auto reply = send_and_read(client, "/api/sso/client-session", json_headers(),
                             one_member("ticket", ticket));
  if (auto* error = std::get_if<NetError>(&reply)) return *error;
  WipedJson wiped{std::get<json>(reply)};
  const json& value = std::get<json>(reply);
  if (!value.is_object()) return NetError::kBadReply;
  auto user = value.find("user");
  if (user == value.end()) return NetError::kBadReply;
  std::optional<std::string> id = string_member(*user, "id");
  if (!id || id->empty()) return NetError::kBadReply;
  std::optional<std::string> token = string_member(value, "token");
  if (!token) return NetError::kBadReply;
  Secret token_secret(std::move(*token));
  std::optional<std::string> refresh = string_member(value, "refreshToken");
  if (!refresh) return NetError::kBadReply;
  return ClientSession{std::move(*id), std::move(token_secret), Secret(std::move(*refresh))};
}

std::variant<RefreshedTokens, NetError> refresh_session(SigninHttpClient& client, const Secret& refresh_token) {
  auto reply = send_and_read(client, "/api/auth/refresh", json_headers(),
                             one_member("refreshToken", refresh_token));
  if (auto* error = std::get_if<NetError>(&reply)) return *error;
  WipedJson wiped{std::get<json>(reply)};
  const json& value = std::get<json>(reply);
  std::optional<std::string> token = string_member(value, "token");
  if (!token) return NetError::kBadReply;
  Secret token_secret(std::move(*token));
  std::optional<std::string> refresh = string_member(value, "refreshToken");
  if (!refresh) return NetError::kBadReply;
  return RefreshedTokens{std::move(token_secret), Secret(std::move(*refresh))};
}

void logout_everywhere(SigninHttpClient& client, const Secret& refresh_token) {
  // Composed as the platform's other clients do it; the writer sorts the keys, so "everywhere" goes first.
  json body = one_member("refreshToken", refresh_token);
  body["everywhere"] = true;
  std::optional<Secret> text = serialise(std::move(body));
  if (!text) return;
  // The reply is dropped unread; ending it ends the transfer.
  client.post("/api/auth/logout", json_headers(), *text);
}

}  // namespace signin
