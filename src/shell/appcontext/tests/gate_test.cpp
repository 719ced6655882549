/*
 * Tests the call gate bottom up, with one parameterised test and one table of rows for each step:
 * matching text against a glob, matching an origin against a parsed pattern, judging a whole call
 * against a capability, and telling local callers from remote ones by their origin. The pattern
 * helper feeds parsed patterns to both the origin rows and the sample capability. The rows share
 * no mutable state, since the capability is built afresh for each judged call, so they can run in
 * any order.
 */
#include "shell_appcontext/gate.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>

#include "test_support/print_row.hpp"

namespace {

using test_support::PrintTo;

using shell::Caller;
using shell::CallerKind;
using shell::GateDecision;

// Parses a pattern the tests rely on. An ASSERT macro returns void and so cannot be used here;
// EXPECT records the failure with the pattern's text, and the default pattern keeps the caller
// running instead of reading an empty optional.
shell::UrlPattern pattern(const char* text) {
  auto p = shell::parse_url_pattern(text);
  EXPECT_TRUE(p.has_value()) << text;
  return p.value_or(shell::UrlPattern{});
}

// One row of the glob table. The name becomes the last part of the test's name, so it must be
// unique within its table and use only letters, digits and underscores. The PrintTo declaration
// above sits in the same namespace as the row types, where googletest's lookup finds it when it
// prints a row.
struct GlobCase {
  const char* name;
  std::string pattern;
  std::string text;
  bool matches;
};

class GlobMatch : public testing::TestWithParam<GlobCase> {};

TEST_P(GlobMatch, StarMatchesAnyRun) { EXPECT_EQ(shell::glob_match(GetParam().pattern, GetParam().text), GetParam().matches); }

// The glob has to cover the whole text, and only the star is special. The backtracking row catches
// a matcher that settles for the first fit: in "abcbc" the star of "a*bc" could take nothing and
// match "bc" at once, but that leaves "bc" over, so the star must grow to take the first "bc".
INSTANTIATE_TEST_SUITE_P(
    Table, GlobMatch,
    testing::Values(GlobCase{"exact", "main", "main", true}, GlobCase{"exact_trailing_space", "main", "main ", false},
                    GlobCase{"exact_case", "main", "Main", false}, GlobCase{"exact_prefix", "main", "mai", false},
                    GlobCase{"star_empty_run", "vandik-battle-*", "vandik-battle-", true},
                    GlobCase{"star_run", "vandik-battle-*", "vandik-battle-42", true},
                    GlobCase{"star_prefix_differs", "vandik-battle-*", "vandik-game", false},
                    GlobCase{"star_needs_prefix", "private-*", "xprivate-1", false},
                    GlobCase{"star_inner", "a*b*c", "aXXbYYc", true},
                    GlobCase{"star_inner_backtrack", "a*bc", "abcbc", true},
                    GlobCase{"star_inner_missing", "a*b*c", "aXXbYY", false},
                    GlobCase{"only_star", "*", "", true},
                    GlobCase{"question_mark_literal", "a?", "ab", false},
                    GlobCase{"empty_pattern_empty_text", "", "", true},
                    GlobCase{"empty_pattern", "", "x", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct OriginCase {
  const char* name;
  std::string pattern;
  std::string origin;
  bool matches;
};

class OriginMatch : public testing::TestWithParam<OriginCase> {};

// The pattern is parsed but the origin is passed as raw text, so these rows also cover how the
// matcher treats text that is no proper origin.
TEST_P(OriginMatch, JudgesSerialisedOrigins) {
  EXPECT_EQ(shell::origin_matches(pattern(GetParam().pattern.c_str()), GetParam().origin), GetParam().matches);
}

// Origins are compared as browsers serialise them, with no normalising: ":443" is refused for an
// https pattern without a port, although it is the default. The wildcard stands for one or more
// whole labels before the dot, so "a.b.vandik.io" fits, while "vandik.io" has no label and
// "evilvandik.io" lacks the dot.
INSTANTIATE_TEST_SUITE_P(
    Table, OriginMatch,
    testing::Values(
        OriginCase{"exact_host", "https://app.vandik.io", "https://app.vandik.io", true},
        OriginCase{"exact_explicit_default_port", "https://app.vandik.io", "https://app.vandik.io:443", false},
        OriginCase{"exact_other_port", "https://app.vandik.io", "https://app.vandik.io:8443", false},
        OriginCase{"exact_over_http", "https://app.vandik.io", "http://app.vandik.io", false},
        OriginCase{"exact_sub_domain", "https://app.vandik.io", "https://x.app.vandik.io", false},
        OriginCase{"exact_with_path", "https://app.vandik.io", "https://app.vandik.io/", false},
        OriginCase{"exact_upper_case", "https://app.vandik.io", "https://APP.vandik.io", false},
        OriginCase{"exact_trailing_dot", "https://app.vandik.io", "https://app.vandik.io.", false},
        OriginCase{"exact_user_information", "https://app.vandik.io", "https://evil@app.vandik.io", false},
        OriginCase{"wildcard_one_label", "https://*.vandik.io", "https://x.vandik.io", true},
        OriginCase{"wildcard_two_labels", "https://*.vandik.io", "https://a.b.vandik.io", true},
        OriginCase{"wildcard_bare_domain", "https://*.vandik.io", "https://vandik.io", false},
        OriginCase{"wildcard_glued_prefix", "https://*.vandik.io", "https://evilvandik.io", false},
        OriginCase{"wildcard_domain_as_prefix", "https://*.vandik.io", "https://vandik.io.evil.test", false},
        OriginCase{"wildcard_empty_label", "https://*.vandik.io", "https://.vandik.io", false},
        OriginCase{"wildcard_double_dot", "https://*.vandik.io", "https://a..vandik.io", false},
        OriginCase{"wildcard_with_port", "https://*.vandik.io", "https://x.vandik.io:444", false},
        OriginCase{"wildcard_over_http", "https://*.vandik.io", "http://x.vandik.io", false},
        OriginCase{"pattern_port_matches", "https://app.vandik.io:8443", "https://app.vandik.io:8443", true},
        OriginCase{"pattern_port_needs_port", "https://app.vandik.io:8443", "https://app.vandik.io", false},
        OriginCase{"null_origin", "https://app.vandik.io", "null", false},
        OriginCase{"empty_origin", "https://app.vandik.io", "", false},
        OriginCase{"not_a_url", "https://app.vandik.io", "app.vandik.io", false},
        OriginCase{"ip_address", "https://*.vandik.io", "https://127.0.0.1", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A capability of the same shape as the application's: four entries, three window patterns.
shell::Capability sample_capability() {
  const std::vector<std::string> windows = {"main", "vandik-battle-*", "private-*"};
  std::vector<shell::ResolvedCommand> entries;
  entries.push_back({shell::ExecutionContext::local(), windows, {}, std::nullopt});
  for (const char* p : {"https://app.vandik.io", "https://vandik.io", "https://*.vandik.io"}) {
    entries.push_back({shell::ExecutionContext::remote(pattern(p)), windows, {}, std::nullopt});
  }
  shell::Capability capability;
  // emplace copies the vector here, so both commands get the same four entries; moving it would
  // leave the second command with none.
  capability.emplace("vandik_window_ctl", entries);
  capability.emplace("plugin:window|inner_size", entries);
  // An entry that names web views is not judged by window alone.
  capability.emplace("webview_only",
                     std::vector<shell::ResolvedCommand>{{shell::ExecutionContext::local(), {"*"}, {"main"}, std::nullopt}});
  // The command is present but has no entries, which separates a refusal from an unknown command:
  // the lookup succeeds and then nothing admits the caller.
  capability.emplace("nothing", std::vector<shell::ResolvedCommand>{});
  return capability;
}

struct JudgeCase {
  const char* name;
  std::string label;
  Caller caller;
  std::string command;
  GateDecision decision;
};

class JudgeCall : public testing::TestWithParam<JudgeCase> {};

// Compares the exact decision and not just allowed or denied, so a refused caller and an unknown
// command cannot be mixed up.
TEST_P(JudgeCall, DeniesByDefault) {
  const JudgeCase& c = GetParam();
  EXPECT_EQ(shell::judge_call(sample_capability(), c.label, c.caller, c.command), c.decision);
}

// Builds a remote caller with the origin text taken as it is, including "null", which is what
// browsers send for an opaque origin.
Caller remote(const char* origin) { return Caller{CallerKind::kRemote, std::string(origin)}; }
const Caller kLocal{CallerKind::kLocal, std::nullopt};
// A remote caller with no origin at all, which is a different state from one whose origin is the
// text "null"; both must be refused.
const Caller kNoOrigin{CallerKind::kRemote, std::nullopt};

// Except for the plain allowed rows, a row mostly spoils one input. "vandik-game" has an admitted
// origin but fits none of "main", "vandik-battle-*" and "private-*", so it is refused. For a local
// caller the kind decides: a foreign origin text beside it does not matter. Command names are
// matched with case, so a capital V makes the command unknown.
INSTANTIATE_TEST_SUITE_P(
    Table, JudgeCall,
    testing::Values(
        JudgeCase{"main_platform", "main", remote("https://app.vandik.io"), "vandik_window_ctl", GateDecision::kAllowed},
        JudgeCase{"main_local", "main", kLocal, "plugin:window|inner_size", GateDecision::kAllowed},
        JudgeCase{"local_with_foreign_origin_text", "main", Caller{CallerKind::kLocal, "https://evil.test"},
                  "vandik_window_ctl", GateDecision::kAllowed},
        JudgeCase{"unknown_command", "main", remote("https://app.vandik.io"), "plugin:window|set_size",
                  GateDecision::kUnknownCommand},
        JudgeCase{"command_case", "main", remote("https://app.vandik.io"), "Vandik_window_ctl",
                  GateDecision::kUnknownCommand},
        JudgeCase{"missing_origin", "main", kNoOrigin, "vandik_window_ctl", GateDecision::kRefused},
        JudgeCase{"null_origin", "main", remote("null"), "vandik_window_ctl", GateDecision::kRefused},
        JudgeCase{"foreign_origin", "main", remote("https://evil.test"), "vandik_window_ctl", GateDecision::kRefused},
        JudgeCase{"bad_label", "vandik-game", remote("https://app.vandik.io"), "vandik_window_ctl",
                  GateDecision::kRefused},
        JudgeCase{"webview_entry_not_judged", "main", kLocal, "webview_only", GateDecision::kRefused},
        JudgeCase{"no_entries", "main", kLocal, "nothing", GateDecision::kRefused}),
    [](const auto& info) { return std::string(info.param.name); });

struct ClassifyCase {
  const char* name;
  std::optional<std::string> header;
  std::string local_origin;
  CallerKind kind;
};

class CallerFromOrigin : public testing::TestWithParam<ClassifyCase> {};

// The origin must be carried over unchanged whatever the kind, because the gate later matches that
// same text against the remote patterns.
TEST_P(CallerFromOrigin, LocalOnlyForTheAssetOrigin) {
  const ClassifyCase& c = GetParam();
  const Caller caller = shell::caller_from_origin(c.header, c.local_origin);
  EXPECT_EQ(caller.kind, c.kind);
  EXPECT_EQ(caller.origin, c.header);
}

// Local needs an exact match, so a port or a different case makes the caller remote. Equality
// alone is not enough either: "null" against a local origin of "null" stays remote, since any
// opaque origin serialises to that text.
INSTANTIATE_TEST_SUITE_P(
    Table, CallerFromOrigin,
    testing::Values(ClassifyCase{"asset_origin", "vandik-asset://localhost", "vandik-asset://localhost", CallerKind::kLocal},
                    ClassifyCase{"platform_origin", "https://app.vandik.io", "vandik-asset://localhost", CallerKind::kRemote},
                    ClassifyCase{"asset_origin_with_port", "vandik-asset://localhost:1", "vandik-asset://localhost",
                                 CallerKind::kRemote},
                    ClassifyCase{"asset_origin_upper_case", "VANDIK-ASSET://localhost", "vandik-asset://localhost",
                                 CallerKind::kRemote},
                    ClassifyCase{"missing", std::nullopt, "vandik-asset://localhost", CallerKind::kRemote},
                    ClassifyCase{"null", "null", "vandik-asset://localhost", CallerKind::kRemote},
                    ClassifyCase{"empty_local_origin", "", "", CallerKind::kRemote},
                    ClassifyCase{"null_local_origin", "null", "null", CallerKind::kRemote}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
