// The client's limits and its certificate check, against a double that misbehaves on purpose.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "platform_double.hpp"
#include "shared_signin/net.hpp"
#include "test_support/print_row.hpp"

namespace {

using namespace std::chrono_literals;
using signin::NetError;
using signin::Secret;
using signin_test::PlatformDouble;
using signin_test::route;
using Clock = std::chrono::steady_clock;

// Far below the default limits that the SlowLimits tests sit out, so the table stays quick.
// stalled_after(600) relies on the head limit here being above 600 ms.
constexpr signin::NetLimits kShort{500ms, 700ms, 900ms};
// Room for a loaded machine: a limit that holds ends well before this after its deadline.
constexpr auto kSlack = 2500ms;

// One refresh as the tests compare it: the outcome word and the time spent inside the call.
struct Timed {
  std::string outcome;
  Clock::duration took;
};

// Folds the result of refresh_session into a word. The clock stops before the variant is looked
// at, so `took` covers the call alone. Another NetError value would need a case here, because
// whatever leaves the switch is reported as "ok".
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

// One row of the limits table. `name` becomes part of the gtest test name, so it may hold letters,
// digits and underscores, and must differ from row to row.
struct LimitCase {
  const char* name;
  nlohmann::json route;
  const char* outcome;
  // The outcome comes no sooner than this and no later than this plus the slack.
  std::chrono::milliseconds at_least;
  std::chrono::milliseconds expected_by;
};
using test_support::PrintTo;

// The body is a complete token pair, so a reply that arrives in time gives "ok" and the delay
// alone decides the outcome.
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

// Both time bounds matter: the lower one catches a limit that fires early or counts from the wrong
// moment, the upper one a limit that does not fire at all.
TEST_P(Limits, EndTheRequest) {
  const LimitCase& c = GetParam();
  PlatformDouble platform;
  platform.set_routes({c.route});
  auto client = signin::SigninHttpClient::for_testing(platform.origin(), platform.ca_file(), kShort);
  Timed t = refresh(client);
  EXPECT_EQ(t.outcome, c.outcome);
  EXPECT_GE(t.took, c.at_least);
  EXPECT_LT(t.took, c.expected_by + kSlack);
  // Exactly one request: it did reach the double, and the client did not try again after the limit
  // or the closed connection.
  EXPECT_EQ(platform.requests().size(), 1u);
}

// A missing head is "unavailable", while a 200 whose body stalls is "bad-reply".
// body_limit_counts_from_the_head expects at least 600 + 900 = 1500 ms; a body limit counted from
// the start of the request would end near 900 ms and fail. The late head comes at 5000 ms, beyond
// the upper bound of that row, so a client that simply waits for it fails too. For 500 and 403 the
// status settles the outcome without the body.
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

// The test takes no outcome from the logout, so the time it blocks and the single request seen by
// the double are what can be checked.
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

// The double only lends its CA file here; its empty request list shows that nothing went to it.
// The bound of 2.5 s lies below the default connect limit of 4 s, so a logout that waited for that
// limit would fail.
TEST(LogoutLimits, UnreachableServerReturnsAtOnce) {
  PlatformDouble platform;
  // Nothing listens on port 1.
  auto client = signin::SigninHttpClient::for_testing("https://127.0.0.1:1", platform.ca_file(), signin::NetLimits{});
  const auto start = Clock::now();
  signin::logout_everywhere(client, Secret("refresh-0123456789"));
  EXPECT_LT(Clock::now() - start, kSlack);
  EXPECT_TRUE(platform.requests().empty());
}

// In a forked child with network and mount namespaces of its own: the only name server is a socket on
// loopback that takes queries and never answers. Writes "<outcome> <ms>" to `out`; exits 0 once written.
int refresh_with_a_silent_name_server(int out, signin::NetLimits limits) {
  // Private namespaces keep the changes to loopback and /etc/resolv.conf away from the rest of the
  // machine. Creating them takes root, which the callers check first. Codes 10 to 16 tell the
  // parent which step failed.
  if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) return 10;
  // A new mount namespace can still share mount events with its parent. Without this step the bind
  // mount below could show up outside the child.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 11;
  // glibc sends no query at all while loopback's 127.0.0.1 is the only address.
  if (std::system("ip link set lo up && ip addr add 127.0.0.2/8 dev lo") != 0) return 12;
  // The socket is bound but never read. With no socket on the port, the kernel would report it
  // unreachable and the lookup could fail at once instead of hanging.
  const int server = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 13;
  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char dir_pattern[] = "/tmp/signin-resolv.XXXXXX";
  if (mkdtemp(dir_pattern) == nullptr) return 14;
  const std::string resolv = std::string(dir_pattern) + "/resolv.conf";
  // The temporary stream is destroyed at the end of this statement, so the line is in the file
  // before the client resolves a name.
  std::ofstream(resolv) << "nameserver 127.0.0.1\n";
  if (mount(resolv.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) return 15;

  // The .test domain is reserved and has no public hosts. The client has to be made after the
  // mount, so that its lookup finds the silent server.
  auto client = signin::SigninHttpClient::for_testing("https://signin-unresolvable.test", "", limits);
  const Timed t = refresh(client);
  const std::string line =
      t.outcome + " " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(t.took).count());
  umount("/etc/resolv.conf");
  std::filesystem::remove_all(dir_pattern);
  return write(out, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 16;
}

// The refresh of refresh_with_a_silent_name_server, run in a child: its outcome and how long it took.
void refresh_in_a_child_with_a_silent_name_server(signin::NetLimits limits, std::string& outcome,
                                                  std::chrono::milliseconds& took) {
  int fds[2];
  // ASSERT macros need a function that returns void, which is why the results leave through
  // references. After a failure the caller goes on with an empty outcome and 0 ms, and its own
  // checks fail as well.
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    // _exit skips exit handlers and the flushing of stdio buffers copied from the parent, so the
    // child neither runs gtest's shutdown nor prints output twice.
    _exit(refresh_with_a_silent_name_server(fds[1], limits));
  }
  // The parent has to drop its copy of the write end, or the read loop below would never see end
  // of file.
  close(fds[1]);
  std::string line;
  char buffer[64];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) line.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  // Reaped after the pipe is drained, so the child cannot be stuck on a write while the parent
  // waits.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "set-up step failed: " << WEXITSTATUS(status);
  // No outcome word contains a space, so the first one is the separator: "unavailable 512" gives
  // "unavailable" and 512 ms.
  const auto space = line.find(' ');
  ASSERT_NE(space, std::string::npos) << line;
  outcome = line.substr(0, space);
  took = std::chrono::milliseconds(std::stoll(line.substr(space + 1)));
}

// The lower bound shows that the lookup really hung rather than failing at once. The upper bound
// stays below the 5 s that glibc by default waits for one answer, so the resolver giving up by
// itself cannot pass for the limit.
TEST(NameLimits, ANameServerThatNeverAnswersEndsAtTheConnectLimit) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for private namespaces";
  std::string outcome;
  std::chrono::milliseconds took{};
  refresh_in_a_child_with_a_silent_name_server(kShort, outcome, took);
  EXPECT_EQ(outcome, "unavailable");
  EXPECT_GE(took, kShort.connect);
  EXPECT_LT(took, kShort.head + kSlack);
}

// Picks the CA file given to the client. own_ca is looked at first, then system_cas; with both
// false the client gets the file of an unrelated CA.
struct TrustCase {
  const char* name;
  bool own_ca;
  bool system_cas;
  const char* outcome;
};

class Trust : public testing::TestWithParam<TrustCase> {};

TEST_P(Trust, DecidesWhetherTheRequestGoesOut) {
  const TrustCase& c = GetParam();
  PlatformDouble platform;
  platform.set_routes({route("/api/auth/refresh", 200, R"({"token":"a","refreshToken":"r"})")});
  std::string ca = c.own_ca ? platform.ca_file() : c.system_cas ? std::string() : platform.other_ca_file("other");
  auto client = signin::SigninHttpClient::for_testing(platform.origin(), ca, signin::NetLimits{});
  EXPECT_EQ(refresh(client).outcome, c.outcome);
  // A refused certificate ends the connection during the TLS handshake, before any HTTP is sent.
  // The count of 0 shows that the refresh token stayed with the client.
  EXPECT_EQ(platform.requests().size(), c.own_ca ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, Trust,
                         testing::Values(TrustCase{"the_test_ca_is_trusted", true, false, "ok"},
                                         TrustCase{"another_ca_is_unavailable", false, false, "unavailable"},
                                         TrustCase{"the_system_cas_refuse_the_test_certificate", false, true,
                                                   "unavailable"}),
                         [](const auto& info) { return std::string(info.param.name); });

// With the real limits: head 8 s and body 8 s.
// The requests carry tokens: a key log named in the environment gets none of their TLS secrets. Each case
// runs in a process of its own, so libcurl is first loaded here, with the variable set.
TEST(KeyLog, SslKeyLogFileIsIgnored) {
  PlatformDouble platform;
  platform.set_routes({route("/api/auth/refresh", 200, R"({"token":"a","refreshToken":"r"})")});
  const std::filesystem::path log = std::filesystem::path(platform.ca_file()).parent_path() / "keylog";
  ASSERT_EQ(setenv("SSLKEYLOGFILE", log.c_str(), 1), 0);
  auto client = signin::SigninHttpClient::for_testing(platform.origin(), platform.ca_file(), kShort);
  // Both requests have to succeed: without a completed handshake there would be no secrets to log,
  // and the check on the file would prove nothing.
  EXPECT_EQ(refresh(client).outcome, "ok");
  EXPECT_EQ(refresh(client).outcome, "ok");
  unsetenv("SSLKEYLOGFILE");
  std::error_code ec;
  const auto size = std::filesystem::file_size(log, ec);
  // A file that was never created sets `ec`, and one that exists but is empty has size 0; both
  // pass. A log with content fails.
  EXPECT_TRUE(ec || size == 0) << size << " bytes of TLS secrets in " << log;
}

// The 8 s is written out instead of read from NetLimits, so a change to the default head limit
// shows up here.
TEST(SlowLimits, NoAnswerEndsAfterEightSeconds) {
  PlatformDouble platform;
  platform.set_routes({route("/api/auth/refresh", 200, "{}", "no-answer")});
  auto client = signin::SigninHttpClient::for_testing(platform.origin(), platform.ca_file(), signin::NetLimits{});
  Timed t = refresh(client);
  EXPECT_EQ(t.outcome, "unavailable");
  EXPECT_GE(t.took, 8s);
  EXPECT_LT(t.took, 8s + kSlack);
}

// The connect limit covers finding the host's address.
TEST(SlowLimits, ANameServerThatNeverAnswersEndsAfterFourSeconds) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for private namespaces";
  std::string outcome;
  std::chrono::milliseconds took{};
  // The upper bound of 6.5 s lies below the 8 s head limit, so the head limit cannot be what ended
  // the request.
  refresh_in_a_child_with_a_silent_name_server(signin::NetLimits{}, outcome, took);
  EXPECT_EQ(outcome, "unavailable");
  EXPECT_GE(took, 4s);
  EXPECT_LT(took, 4s + kSlack);
}

// The head arrives at once, so the 8 s are the default body limit; "bad-reply" tells this end from
// the head limit's "unavailable".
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
