// The four requests: how each reply is classified, and the exact bytes that reach the platform.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <variant>

#include "platform_double.hpp"
#include "shared_signin/net.hpp"
#include "test_support/print_row.hpp"

namespace {

using signin::NetError;
using signin::Secret;
using signin_test::PlatformDouble;
using signin_test::route;

// The switch has no default, so compilers can warn when a new NetError value lacks a word. "?"
// matches no expected outcome and would fail the row.
std::string error_word(NetError e) {
  switch (e) {
    case NetError::kRefused: return "refused";
    case NetError::kUnavailable: return "unavailable";
    case NetError::kBadReply: return "bad-reply";
  }
  return "?";
}

// The requests whose replies are turned into a result. Logout is left out: its tests look at the
// bytes sent, not at an outcome.
enum class Request { kMint, kExchange, kRefresh };

// Has to agree with the path the client posts to, since Replies sets up its one route from this
// text.
const char* path_of(Request r) {
  switch (r) {
    case Request::kMint: return "/api/sso/ticket";
    case Request::kExchange: return "/api/sso/client-session";
    case Request::kRefresh: return "/api/auth/refresh";
  }
  return "";
}

// The outcome as one comparable text: the error word, or "ok" and what was taken from the reply.
std::string send(Request r, signin::SigninHttpClient& client) {
  switch (r) {
    case Request::kMint: {
      auto v = signin::mint_ticket(client, Secret("access-token-1"));
      // The error is ruled out first because std::get throws when the variant holds the other
      // alternative.
      if (auto* e = std::get_if<NetError>(&v)) return error_word(*e);
      return "ok ticket=" + std::string(std::get<Secret>(v).reveal());
    }
    case Request::kExchange: {
      auto v = signin::exchange_ticket(client, Secret("ticket-0123456789"));
      if (auto* e = std::get_if<NetError>(&v)) return error_word(*e);
      const auto& s = std::get<signin::ClientSession>(v);
      // Each field is labelled, so a swapped token and refresh token changes the text: "token=acc
      // refresh=ref" would become "token=ref refresh=acc".
      return "ok user=" + s.user_id + " token=" + std::string(s.token.reveal()) +
             " refresh=" + std::string(s.refresh_token.reveal());
    }
    case Request::kRefresh: {
      auto v = signin::refresh_session(client, Secret("refresh-token-0123456789"));
      if (auto* e = std::get_if<NetError>(&v)) return error_word(*e);
      const auto& t = std::get<signin::RefreshedTokens>(v);
      return "ok token=" + std::string(t.token.reveal()) + " refresh=" + std::string(t.refresh_token.reveal());
    }
  }
  return "?";
}

// One reply and the text that send() must return for it. `body` is a C string and ends at its
// first NUL, so the reply with an embedded NUL has a test of its own further down.
struct ReplyCase {
  const char* name;
  Request request;
  int status;
  const char* body;
  const char* outcome;
};
using test_support::PrintTo;

// One double serves the whole suite, which saves starting a server for each row. Rows stay
// independent because the test replaces the routes and makes a new client each time.
class Replies : public testing::TestWithParam<ReplyCase> {
 protected:
  static void SetUpTestSuite() { double_ = new PlatformDouble(); }
  static void TearDownTestSuite() { delete double_; }
  static PlatformDouble* double_;
};
PlatformDouble* Replies::double_ = nullptr;

TEST_P(Replies, AreClassified) {
  const ReplyCase& c = GetParam();
  auto r = route(path_of(c.request), c.status, c.body);
  // Gives the 302 the header a redirect carries, so the client is really offered another place to
  // go and still has to answer "unavailable".
  if (c.status == 302) r["headers"]["Location"] = "https://127.0.0.1/elsewhere";
  double_->set_routes({r});
  auto client = signin::SigninHttpClient::for_testing(double_->origin(), double_->ca_file(), signin::NetLimits{});
  EXPECT_EQ(send(c.request, client), c.outcome);
}

// Exactly 16 bytes, the shortest ticket the table accepts; the row with 15 bytes is a bad reply.
constexpr const char* kTicket16 = R"({"ticket":"0123456789abcdef"})";
// The three values differ, so a field read from the wrong key shows in the outcome.
constexpr const char* kSession = R"({"user":{"id":"u-1"},"token":"acc","refreshToken":"ref"})";
constexpr const char* kTokens = R"({"token":"acc","refreshToken":"ref"})";

// The error rows carry a body that would pass with a 200, which proves that the status is judged
// first. 201 passes like 200, and 204 counts as a success whose empty body is then bad. White
// space around the JSON is accepted, other text after it is not. Empty tokens pass, but an empty
// user id does not. Wrong types are not converted: a ticket that is a 16-digit number is still
// bad.
INSTANTIATE_TEST_SUITE_P(
    Table, Replies,
    testing::Values(
        ReplyCase{"mint_401_with_json_is_refused", Request::kMint, 401, kTicket16, "refused"},
        ReplyCase{"mint_403_with_json_is_refused", Request::kMint, 403, kTicket16, "refused"},
        ReplyCase{"mint_404_is_unavailable", Request::kMint, 404, kTicket16, "unavailable"},
        ReplyCase{"mint_500_is_unavailable", Request::kMint, 500, kTicket16, "unavailable"},
        ReplyCase{"mint_302_is_unavailable", Request::kMint, 302, kTicket16, "unavailable"},
        ReplyCase{"mint_200_empty_body_is_bad", Request::kMint, 200, "", "bad-reply"},
        ReplyCase{"mint_200_not_json_is_bad", Request::kMint, 200, "<html>ticket</html>", "bad-reply"},
        ReplyCase{"mint_200_trailing_text_is_bad", Request::kMint, 200, R"({"ticket":"0123456789abcdef"} x)", "bad-reply"},
        ReplyCase{"mint_ticket_number_is_bad", Request::kMint, 200, R"({"ticket":1234567890123456})", "bad-reply"},
        ReplyCase{"mint_ticket_missing_is_bad", Request::kMint, 200, R"({"tickets":"0123456789abcdef"})", "bad-reply"},
        ReplyCase{"mint_ticket_in_array_is_bad", Request::kMint, 200, R"(["0123456789abcdef"])", "bad-reply"},
        ReplyCase{"mint_ticket_15_bytes_is_bad", Request::kMint, 200, R"({"ticket":"0123456789abcde"})", "bad-reply"},
        ReplyCase{"mint_ticket_16_bytes_passes", Request::kMint, 200, kTicket16, "ok ticket=0123456789abcdef"},
        ReplyCase{"mint_json_in_white_space_passes", Request::kMint, 201, " \n{\"ticket\":\"0123456789abcdef\"}\r\n",
                  "ok ticket=0123456789abcdef"},
        ReplyCase{"mint_byte_order_mark_is_bad", Request::kMint, 200, "\xEF\xBB\xBF{\"ticket\":\"0123456789abcdef\"}",
                  "bad-reply"},
        ReplyCase{"mint_204_is_bad", Request::kMint, 204, "", "bad-reply"},
        ReplyCase{"exchange_passes", Request::kExchange, 200, kSession, "ok user=u-1 token=acc refresh=ref"},
        ReplyCase{"exchange_empty_tokens_pass", Request::kExchange, 200, R"({"user":{"id":"u"},"token":"","refreshToken":""})",
                  "ok user=u token= refresh="},
        ReplyCase{"exchange_empty_user_id_is_bad", Request::kExchange, 200, R"({"user":{"id":""},"token":"a","refreshToken":"r"})",
                  "bad-reply"},
        ReplyCase{"exchange_user_string_is_bad", Request::kExchange, 200, R"({"user":"u-1","token":"a","refreshToken":"r"})",
                  "bad-reply"},
        ReplyCase{"exchange_user_id_number_is_bad", Request::kExchange, 200, R"({"user":{"id":7},"token":"a","refreshToken":"r"})",
                  "bad-reply"},
        ReplyCase{"exchange_token_missing_is_bad", Request::kExchange, 200, R"({"user":{"id":"u"},"refreshToken":"r"})", "bad-reply"},
        ReplyCase{"exchange_refresh_number_is_bad", Request::kExchange, 200, R"({"user":{"id":"u"},"token":"a","refreshToken":1})",
                  "bad-reply"},
        ReplyCase{"exchange_403_is_refused", Request::kExchange, 403, kSession, "refused"},
        ReplyCase{"exchange_503_is_unavailable", Request::kExchange, 503, kSession, "unavailable"},
        ReplyCase{"refresh_passes", Request::kRefresh, 200, kTokens, "ok token=acc refresh=ref"},
        ReplyCase{"refresh_empty_strings_pass", Request::kRefresh, 200, R"({"token":"","refreshToken":""})", "ok token= refresh="},
        ReplyCase{"refresh_missing_refresh_token_is_bad", Request::kRefresh, 200, R"({"token":"acc"})", "bad-reply"},
        ReplyCase{"refresh_not_an_object_is_bad", Request::kRefresh, 200, R"(["acc","ref"])", "bad-reply"},
        ReplyCase{"refresh_null_is_bad", Request::kRefresh, 200, "null", "bad-reply"},
        ReplyCase{"refresh_401_is_refused", Request::kRefresh, 401, kTokens, "refused"}),
    [](const auto& info) { return std::string(info.param.name); });

// The exact request as the double received it.
class Formats : public testing::Test {
 protected:
  static void SetUpTestSuite() { double_ = new PlatformDouble(); }
  static void TearDownTestSuite() { delete double_; }
  // Runs before each test and puts the full set of routes back, since some tests replace it with a
  // single bad reply.
  void SetUp() override {
    double_->set_routes({route("/api/sso/ticket", 200, kTicket16), route("/api/sso/client-session", 200, kSession),
                         route("/api/auth/refresh", 200, kTokens), route("/api/auth/logout", 200, "{}")});
  }
  // The double keeps its requests across the tests of the suite, so the newest one is the one that
  // counts. EXPECT is used because ASSERT cannot return from a function with a result; the empty
  // SeenRequest avoids calling back() on an empty list.
  signin_test::SeenRequest last_request() {
    auto seen = double_->requests();
    EXPECT_FALSE(seen.empty());
    return seen.empty() ? signin_test::SeenRequest{} : seen.back();
  }
  // The complete header list in the order received. The tests compare whole vectors, so an extra,
  // missing or reordered header fails.
  std::vector<std::pair<std::string, std::string>> expected_headers(std::size_t body_size,
                                                                    const char* authorization = nullptr) {
    std::vector<std::pair<std::string, std::string>> h{{"Host", double_->origin().substr(8)},
                                                       {"User-Agent", "VandikDesktop-Signin/0.1.0"},
                                                       {"Accept", "*/*"}};
    if (authorization != nullptr) h.emplace_back("Authorization", authorization);
    h.emplace_back("Content-Type", "application/json");
    h.emplace_back("Content-Length", std::to_string(body_size));
    return h;
  }
  // Initialised when gtest constructs the fixture, which is after SetUpTestSuite has set double_
  // and before SetUp. Each test therefore starts with an unused client.
  signin::SigninHttpClient client_ =
      signin::SigninHttpClient::for_testing(double_->origin(), double_->ca_file(), signin::NetLimits{});
  static PlatformDouble* double_;
};
PlatformDouble* Formats::double_ = nullptr;

TEST_F(Formats, MintSendsTheBearerTokenAndThePanel) {
  // Asserted before the request is read: after a failed call, last_request() could return one left
  // by an earlier test.
  ASSERT_TRUE(std::holds_alternative<Secret>(signin::mint_ticket(client_, Secret("acc.Token/1+="))));
  auto r = last_request();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/api/sso/ticket");
  EXPECT_EQ(r.body, R"({"panel":"mivo-desktop"})");
  // Content-Length is expected to match the body as received, and the line above pins that body:
  // 24 bytes here.
  EXPECT_EQ(r.headers, expected_headers(r.body.size(), "Bearer acc.Token/1+="));
}

// The double space, the tab and the space at the end have to arrive as given. A tab is allowed in
// the header, unlike the control bytes in the UnsentHeader table.
TEST_F(Formats, MintSendsTheAccessTokenUntrimmed) {
  ASSERT_TRUE(std::holds_alternative<Secret>(signin::mint_ticket(client_, Secret("tok  with\tinner "))));
  auto r = last_request();
  EXPECT_EQ(r.headers, expected_headers(r.body.size(), "Bearer tok  with\tinner "));
}

// The ticket holds quotes, a backslash and outer spaces. JSON escaping may add backslashes, but
// the value itself must not be trimmed or changed. No Authorization header is expected, since the
// ticket travels in the body.
TEST_F(Formats, ExchangeSendsTheTicketAsGiven) {
  ASSERT_TRUE(std::holds_alternative<signin::ClientSession>(signin::exchange_ticket(client_, Secret(" T \"1\"\\ "))));
  auto r = last_request();
  EXPECT_EQ(r.path, "/api/sso/client-session");
  EXPECT_EQ(r.body, R"({"ticket":" T \"1\"\\ "})");
  EXPECT_EQ(r.headers, expected_headers(r.body.size()));
}

// The refresh token goes in the body alone; expected_headers without its second argument would not
// match a request with an Authorization header.
TEST_F(Formats, RefreshSendsTheRefreshToken) {
  ASSERT_TRUE(std::holds_alternative<signin::RefreshedTokens>(
      signin::refresh_session(client_, Secret("refresh-0123456789"))));
  auto r = last_request();
  EXPECT_EQ(r.path, "/api/auth/refresh");
  EXPECT_EQ(r.body, R"({"refreshToken":"refresh-0123456789"})");
  EXPECT_EQ(r.headers, expected_headers(r.body.size()));
}

// Compares bytes and not parsed JSON, so "everywhere" has to come before "refreshToken".
TEST_F(Formats, LogoutBodyHasSortedKeys) {
  signin::logout_everywhere(client_, Secret("refresh-0123456789"));
  auto r = last_request();
  EXPECT_EQ(r.path, "/api/auth/logout");
  EXPECT_EQ(r.body, R"({"everywhere":true,"refreshToken":"refresh-0123456789"})");
  EXPECT_EQ(r.headers, expected_headers(r.body.size()));
}

// libcurl can add "Expect: 100-continue" to a large POST by itself, and the exact header list
// rules that out. With the 4096-byte token the body is 35 + 4096 + 2 = 4133 bytes.
TEST_F(Formats, LongestTokenGoesWithoutExpectHeader) {
  const std::string token(4096, 'a');
  signin::logout_everywhere(client_, Secret(token));
  auto r = last_request();
  EXPECT_EQ(r.body, R"({"everywhere":true,"refreshToken":")" + token + "\"}");
  EXPECT_EQ(r.headers, expected_headers(r.body.size()));
}

TEST_F(Formats, OneClientServesSeveralRequests) {
  // Earlier tests may have left requests in the shared double, so the count is taken as a
  // difference: three calls, three requests, none repeated.
  const std::size_t before = double_->requests().size();
  EXPECT_EQ(send(Request::kRefresh, client_), "ok token=acc refresh=ref");
  EXPECT_EQ(send(Request::kMint, client_), "ok ticket=0123456789abcdef");
  EXPECT_EQ(send(Request::kExchange, client_), "ok user=u-1 token=acc refresh=ref");
  EXPECT_EQ(double_->requests().size(), before + 3);
}

// curl's callbacks must follow the client when it moves between requests, its handles built: the old
// place is gone (and its memory taken by something else) before the next request.
TEST_F(Formats, AClientMovedBetweenRequestsKeepsReadingItsReplies) {
  // Held on the heap so that the client's old memory can be given back while the test goes on.
  auto first = std::make_unique<signin::SigninHttpClient>(
      signin::SigninHttpClient::for_testing(double_->origin(), double_->ca_file(), signin::NetLimits{}));
  // Makes the client build its handles before the move; moving an unused client would not test the
  // callbacks.
  EXPECT_EQ(send(Request::kRefresh, *first), "ok token=acc refresh=ref");
  // The new object is made while the old one still exists, so the two addresses are certain to
  // differ.
  auto moved = std::make_unique<signin::SigninHttpClient>(std::move(*first));
  first.reset();
  // Takes the freed place: a callback still aimed there would write into this instead.
  auto squatter = std::make_unique<std::array<unsigned char, sizeof(signin::SigninHttpClient)>>();
  EXPECT_EQ(send(Request::kMint, *moved), "ok ticket=0123456789abcdef");
  EXPECT_EQ(send(Request::kExchange, *moved), "ok user=u-1 token=acc refresh=ref");
}

// The ticket is 17 bytes with the 0xFF, long enough to pass the length check, so the invalid byte
// is what makes the reply bad.
TEST_F(Formats, ReplyThatIsNotUtf8IsBad) {
  auto r = route("/api/sso/ticket", 200, "");
  r["body_b64"] = "eyJ0aWNrZXQiOiIwMTIzNDU2Nzg5YWJjZGVm/yJ9";  // {"ticket":"0123456789abcdef\xff"}
  double_->set_routes({r});
  EXPECT_EQ(send(Request::kMint, client_), "bad-reply");
}

// What stands before the NUL is a valid reply. Code that read the body as a C string would stop
// there and return the ticket, so the outcome shows that the full length is parsed.
TEST_F(Formats, ReplyWithTextAfterANulIsBad) {
  auto r = route("/api/sso/ticket", 200, "");
  r["body_b64"] = "eyJ0aWNrZXQiOiIwMTIzNDU2Nzg5YWJjZGVmIn0AIHRyYWlsaW5n";  // {"ticket":"0123456789abcdef"}\0 trailing
  double_->set_routes({r});
  EXPECT_EQ(send(Request::kMint, client_), "bad-reply");
}

// `token` is a std::string because one row contains a NUL, which a C string could not carry.
struct UnsentCase {
  const char* name;
  std::string token;
};

class UnsentHeader : public testing::TestWithParam<UnsentCase> {};

// The route would answer with a good ticket, so "unavailable" can only come from the client's
// side. A double of its own lets the test require an empty request list instead of a difference.
TEST_P(UnsentHeader, IsUnavailableAndNeverSent) {
  PlatformDouble platform;
  platform.set_routes({route("/api/sso/ticket", 200, kTicket16)});
  auto client = signin::SigninHttpClient::for_testing(platform.origin(), platform.ca_file(), signin::NetLimits{});
  auto v = signin::mint_ticket(client, Secret(GetParam().token));
  ASSERT_TRUE(std::holds_alternative<NetError>(v));
  EXPECT_EQ(std::get<NetError>(v), NetError::kUnavailable);
  EXPECT_TRUE(platform.requests().empty());
}

// A line break inside the token would end the Authorization line and let the rest arrive as a
// header of its own. The NUL row passes the length 5 explicitly: without it the string would stop
// at "tok", a harmless token that would be sent.
INSTANTIATE_TEST_SUITE_P(Table, UnsentHeader,
                         testing::Values(UnsentCase{"line_feed", "tok\nX-Injected: 1"},
                                         UnsentCase{"carriage_return", "tok\rX-Injected: 1"},
                                         UnsentCase{"crlf", "tok\r\nX-Injected: 1"},
                                         UnsentCase{"trailing_line_feed", "tok\n"},
                                         UnsentCase{"nul_byte", std::string("tok\0x", 5)}, UnsentCase{"delete_byte", "tok\x7f"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
