/*
 * Two page policies are checked here without a page or a real clock: how soon another dialog may
 * be shown, and whether a window's document counts as its own. The dialog tests pass made-up time
 * points to admit() and ended() in rising order, since each call builds on the state left by the
 * earlier ones. The document table builds a fresh capability for every row and passes it with a
 * label and an address to is_own_document.
 */
#include "page_guards_policy.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "test_support/print_row.hpp"

namespace shell {
namespace {

using namespace std::chrono_literals;
using Clock = DialogRepeatLimit::Clock;

using test_support::PrintTo;

TEST(DialogRepeatLimit, ALoopGetsOneDialogAndThenNone) {
  DialogRepeatLimit limit;
  const Clock::time_point start{};
  EXPECT_TRUE(limit.admit(start + 10s));
  // A page asking again every half second never gets another: each ask restarts the window.
  for (int i = 1; i <= 20; ++i) EXPECT_FALSE(limit.admit(start + 10s + i * 500ms)) << i;
  // The last refused ask came at start + 20s, so this one follows three seconds of quiet and is
  // admitted.
  EXPECT_TRUE(limit.admit(start + 10s + 10s + 3s));
}

TEST(DialogRepeatLimit, TheWindowRunsFromTheEndOfAShownDialog) {
  DialogRepeatLimit limit;
  const Clock::time_point start{};
  EXPECT_TRUE(limit.admit(start));
  // The window now counts from 20s and not from the moment the dialog was admitted, so the ask at
  // 21s is only one second into it.
  limit.ended(start + 20s);  // the user took a while to close it
  EXPECT_FALSE(limit.admit(start + 21s));
  // The refused ask at 21s restarted the window, hence the sum. An ask exactly kWindow later is
  // already admitted, so the end of the window is not part of it.
  EXPECT_TRUE(limit.admit(start + 21s + DialogRepeatLimit::kWindow));
}

struct DocumentCase {
  const char* name;
  std::string label;
  // Empty means that the window has no document address yet.
  std::optional<std::string> uri;
  bool own;
};

class OwnDocument : public testing::TestWithParam<DocumentCase> {};

TEST_P(OwnDocument, OnlyOriginsTheCapabilityGrantsInThatWindow) {
  Capability capability;
  capability["vandik_app_ready"] = {
      ResolvedCommand{ExecutionContext::local(), {"main", "private-*"}, {}, std::nullopt},
      ResolvedCommand{ExecutionContext::remote(*parse_url_pattern("https://app.vandik.io")), {"main", "private-*"}, {},
                      std::nullopt}};
  const auto& row = GetParam();
  // The view points into the row's own string, which GoogleTest keeps for the whole test.
  const std::optional<std::string_view> uri = row.uri ? std::optional<std::string_view>(*row.uri) : std::nullopt;
  EXPECT_EQ(is_own_document(capability, row.label, uri, "vandik-app://localhost"), row.own);
}

// Path and query play no part, but scheme, host and port must all fit the grant: the platform host
// is refused over http and on port 8443. The right address is still refused in a window whose
// label fits no pattern.
INSTANTIATE_TEST_SUITE_P(
    Table, OwnDocument,
    testing::Values(DocumentCase{"panel", "main", "https://app.vandik.io/app/teralune?standalone=1", true},
                    DocumentCase{"panel_in_a_private_window", "private-7", "https://app.vandik.io/x", true},
                    DocumentCase{"local_page", "main", "vandik-app://localhost/index.html", true},
                    DocumentCase{"foreign_host", "main", "https://evil.test/app/teralune", false},
                    DocumentCase{"look_alike_host", "main", "https://app.vandik.io.evil.test/", false},
                    DocumentCase{"platform_host_over_http", "main", "http://app.vandik.io/", false},
                    DocumentCase{"platform_host_other_port", "main", "https://app.vandik.io:8443/", false},
                    DocumentCase{"window_no_grant_names", "vandik-game", "https://app.vandik.io/", false},
                    DocumentCase{"no_document_yet", "main", std::nullopt, false},
                    DocumentCase{"about_blank", "main", "about:blank", false},
                    DocumentCase{"not_an_address", "main", "::", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shell
