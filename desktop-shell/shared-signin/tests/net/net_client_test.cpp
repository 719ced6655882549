// The client's limits and its certificate check, against a double that misbehaves on purpose.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <variant>

#include "platform_double.hpp"
#include "shared_signin/net.hpp"

namespace {

using namespace std::chrono_literals;
using signin::NetError;
using signin::Secret;
using signin_test::PlatformDouble;
using signin_test::route;
using Clock = std::chrono::steady_clock;

constexpr signin::NetLimits kShort{500ms, 700ms, 900ms};
// Room for a loaded machine: a limit that holds ends well before this after its deadline.
constexpr auto kSlack = 2500ms;

struct Timed {
  std::string outcome;
  Clock::duration took;
};

Timed refresh(signin::SigninHttpClient& client) {
  const auto start = Clock::now();
  auto v = signin::refresh_session(client, Secret("refresh-0123456789"));
  const auto took = Clock::now() - start;
  if (auto* e = std::get_if<NetError>(&v)) {
    switch (*e) {
      case NetError::kRefused: return {"refused", took};
      case NetError::kUnavailable: return {"unavailable", took};
      case NetError::kBadReply: return {"bad-reply", took};
    }
  }
  return {"ok", took};
}

struct LimitCase {
  const char* name;
  nlohmann::json route;
  const char* outcome;
  // The outcome comes no sooner than this and no later than this plus the slack.
  std::chrono::milliseconds at_least;
  std::chrono::milliseconds expected_by;
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }


nlohmann::json delayed(int status, int delay_ms) {
  auto r = route("/api/auth/refresh", status, R"({"token":"a","refreshToken":"r"})");
  r["delay_ms"] = delay_ms;
  return r;
}

// The head comes after `delay_ms` (inside the head limit), then the body stalls.
nlohmann::json stalled_after(int delay_ms) {
  auto r = route("/api/auth/refresh", 200, R"({"token":"a","refreshToken":"r"})", "stall-body");
  r["delay_ms"] = delay_ms;
  return r;
}

class Limits : public testing::TestWithParam<LimitCase> {};

TEST_P(Limits, EndTheRequest) {
  const LimitCase& c = GetParam();
  PlatformDouble platform;
  platform.set_routes({c.route});
  auto client = signin::SigninHttpClient::for_testing(platform.origin(), platform.ca_file(), kShort);
  Timed t = refresh(client);
  EXPECT_EQ(t.outcome, c.outcome);
  EXPECT_GE(t.took, c.at_least);
  EXPECT_LT(t.took, c.expected_by + kSlack);
  EXPECT_EQ(platform.requests().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Limits,
    testing::Values(
        LimitCase{"no_answer_ends_at_the_head_limit",
                  route("/api/auth/refresh", 200, "{}", "no-answer"), "unavailable", kShort.head, kShort.head},
        LimitCase{"late_head_ends_at_the_head_limit", delayed(200, 5000), "unavailable", kShort.head, kShort.head},
        LimitCase{"head_in_time_passes", delayed(200, 200), "ok", 200ms, 200ms},
        LimitCase{"stalled_body_of_200_ends_at_the_body_limit",
                  route("/api/auth/refresh", 200, R"({"token":"a","refreshToken":"r"})", "stall-body"), "bad-reply",
                  kShort.body, kShort.body},
        LimitCase{"body_limit_counts_from_the_head", stalled_after(600), "bad-reply", 600ms + kShort.body,
                  600ms + kShort.body},
        LimitCase{"stalled_body_of_500_is_not_read",
                  route("/api/auth/refresh", 500, R"({"token":"a","refreshToken":"r"})", "stall-body"), "unavailable",
                  0ms, 0ms},
        LimitCase{"stalled_body_of_403_is_not_read",
                  route("/api/auth/refresh", 403, R"({"token":"a","refreshToken":"r"})", "stall-body"), "refused",
                  0ms, 0ms},
        LimitCase{"closed_without_answer_is_unavailable", route("/api/auth/refresh", 200, "{}", "close"),
                  "unavailable", 0ms, 0ms}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogoutLimits, NoAnswerEndsAtTheHeadLimit) {
  PlatformDouble platform;
  platform.set_routes({route("/api/auth/logout", 200, "{}", "no-answer")});
  auto client = signin::SigninHttpClient::for_testing(platform.origin(), platform.ca_file(), kShort);
  const auto start = Clock::now();
  signin::logout_everywhere(client, Secret("refresh-0123456789"));
  const auto took = Clock::now() - start;
  EXPECT_GE(took, kShort.head);
  EXPECT_LT(took, kShort.head + kSlack);
  EXPECT_EQ(platform.requests().size(), 1u);
}

TEST(LogoutLimits, UnreachableServerReturnsAtOnce) {
  PlatformDouble platform;
  // Nothing listens on port 1.
  auto client = signin::SigninHttpClient::for_testing("https://127.0.0.1:1", platform.ca_file(), signin::NetLimits{});
  const auto start = Clock::now();
  signin::logout_everywhere(client, Secret("refresh-0123456789"));
  EXPECT_LT(Clock::now() - start, kSlack);
  EXPECT_TRUE(platform.requests().empty());
}

struct TrustCase {
  const char* name;
  bool own_ca;
  bool system_cas;
  const char* outcome;
};
void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }


class Trust : public testing::TestWithParam<TrustCase> {};

TEST_P(Trust, DecidesWhetherTheRequestGoesOut) {
  const TrustCase& c = GetParam();
  PlatformDouble platform;
  platform.set_routes({route("/api/auth/refresh", 200, R"({"token":"a","refreshToken":"r"})")});
  std::string ca = c.own_ca ? platform.ca_file() : c.system_cas ? std::string() : platform.other_ca_file("other");
  auto client = signin::SigninHttpClient::for_testing(platform.origin(), ca, signin::NetLimits{});
  EXPECT_EQ(refresh(client).outcome, c.outcome);
  EXPECT_EQ(platform.requests().size(), c.own_ca ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, Trust,
                         testing::Values(TrustCase{"the_test_ca_is_trusted", true, false, "ok"},
                                         TrustCase{"another_ca_is_unavailable", false, false, "unavailable"},
                                         TrustCase{"the_system_cas_refuse_the_test_certificate", false, true,
                                                   "unavailable"}),
                         [](const auto& info) { return std::string(info.param.name); });

// With the real limits: head 8 s and body 8 s.
TEST(SlowLimits, NoAnswerEndsAfterEightSeconds) {
  PlatformDouble platform;
  platform.set_routes({route("/api/auth/refresh", 200, "{}", "no-answer")});
  auto client = signin::SigninHttpClient::for_testing(platform.origin(), platform.ca_file(), signin::NetLimits{});
  Timed t = refresh(client);
  EXPECT_EQ(t.outcome, "unavailable");
  EXPECT_GE(t.took, 8s);
  EXPECT_LT(t.took, 8s + kSlack);
}

TEST(SlowLimits, StalledBodyEndsAfterEightSeconds) {
  PlatformDouble platform;
  platform.set_routes({route("/api/auth/refresh", 200, R"({"token":"a","refreshToken":"r"})", "stall-body")});
  auto client = signin::SigninHttpClient::for_testing(platform.origin(), platform.ca_file(), signin::NetLimits{});
  Timed t = refresh(client);
  EXPECT_EQ(t.outcome, "bad-reply");
  EXPECT_GE(t.took, 8s);
  EXPECT_LT(t.took, 8s + kSlack);
}

}  // namespace
