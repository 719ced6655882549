/*
 * Requests built by hand go through admit_bridge_request together with a small capability and the
 * local origin, and the tests check either the status and text of the refusal or the command,
 * caller and arguments that come out. call() builds a request that would pass, and each test or
 * helper then spoils or varies one part of it. A payload starts with a tag: J for JSON text, plain
 * or percent-encoded, and B for base64 bytes. Faults in the shape of the arguments show up only
 * later, when a value is asked for. A separate table checks which event names are accepted.
 */
#include "bridge_request.hpp"

#include <gtest/gtest.h>

#include <list>
#include <ostream>

#include "test_support/print_row.hpp"

namespace shell {
namespace {

using test_support::PrintTo;

// A request whose origin equals this text is expected to come out as the local caller.
constexpr std::string_view kLocal = "vandik-app://localhost";

// The grant of the shell in small: local pages and the platform origin, three window patterns.
Capability capability() {
  // "private-1" fits the last pattern, while "vandik-game" fits none of the three and serves as
  // the refused label.
  const std::vector<std::string> windows{"main", "vandik-battle-*", "private-*"};
  Capability out;
  for (const char* name : {"vandik_app_ready", "plugin:window|inner_size"}) {
    // Each command gets two alternatives, one for local pages and one for the platform origin, and
    // a caller needs to fit only one of them. The pattern is dereferenced without a check, so the
    // literal must stay parseable.
    out[name] = {ResolvedCommand{ExecutionContext::local(), windows, {}, std::nullopt},
                 ResolvedCommand{ExecutionContext::remote(*parse_url_pattern("https://app.vandik.io")), windows, {},
                                 std::nullopt}};
  }
  return out;
}

// A request views its payload, as it views WebKit's header: the texts live as long as the tests.
std::string_view kept(std::string text) {
  // A std::list never moves its elements as it grows, so views of earlier texts stay valid. In a
  // vector, growth could move a short string along with its inline characters and leave its view
  // dangling.
  static std::list<std::string> texts;
  return texts.emplace_back(std::move(text));
}

// The defaults describe a caller that the capability grants. Passing nullopt as origin or label
// means that the request has none, which differs from passing an unsuitable one.
BridgeRequest call(std::string path, std::string payload, std::optional<std::string> origin = "https://app.vandik.io",
                   std::optional<std::string> label = "main") {
  return BridgeRequest{"POST", std::move(origin), std::move(path), kept(std::move(payload)), std::move(label)};
}

// A JSON string payload of exactly `size` bytes, as sent.
std::string payload_of_size(std::size_t size) { return "J\"" + std::string(size - 3, 'a') + "\""; }

// The expected text shows how far a request got: "command X: ..." appears once a command name is
// known and used in the answer, while the bare texts name no command.
struct RefusalCase {
  const char* name;
  BridgeRequest request;
  int status;
  std::string text;
};

class Refused : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refused, NothingRunsAndTheTextSaysWhy) {
  auto admitted = admit_bridge_request(GetParam().request, capability(), kLocal);
  // The ASSERT ends the test here if the request was admitted, because there would be no error to
  // read below.
  ASSERT_FALSE(admitted);
  EXPECT_EQ(admitted.error().status, GetParam().status);
  EXPECT_EQ(admitted.error().text, GetParam().text);
}

BridgeRequest with_method(std::optional<std::string> method) {
  BridgeRequest r = call("/vandik_app_ready", "J{}");
  r.method = std::move(method);
  return r;
}

// A JSON text of `levels` arrays, one inside the other.
std::string nested(std::size_t levels) {
  // nested(2) gives "J[[]]". The tag is not a level, so nested(1001) is exactly one container past
  // the limit of 1000.
  std::string body = "J";
  body.append(levels, '[');
  body.append(levels, ']');
  return body;
}

BridgeRequest without_payload() {
  BridgeRequest r = call("/vandik_app_ready", "");
  // This removes the payload altogether, which is a different state from the empty payload set one
  // line earlier. The table expects the same answer for both.
  r.call.reset();
  return r;
}

// The rows also fix the order of the checks. A foreign origin gets 403 even with broken JSON or an
// oversized payload, so the grant is decided before the payload's size and content are judged; a
// granted caller gets 413 or 400 for the same payloads. "BAAE" leaves three base64 characters
// after the tag, not a multiple of four, and "BA=AA" has its padding in second place. "J%22%FF%22"
// unescapes to a byte that UTF-8 never uses. The 200000 levels would exhaust the stack of a reader
// that recursed without a limit.
INSTANTIATE_TEST_SUITE_P(
    Table, Refused,
    testing::Values(
        RefusalCase{"get_as_from_an_img", with_method("GET"), 405, "not allowed"},
        RefusalCase{"no_method", with_method(std::nullopt), 405, "not allowed"},
        RefusalCase{"lower_case_post", with_method("post"), 405, "not allowed"},
        RefusalCase{"no_origin_as_from_no_cors", call("/vandik_app_ready", "J{}", std::nullopt), 403, "not allowed"},
        RefusalCase{"null_origin", call("/vandik_app_ready", "J{}", "null"), 403,
                    "command vandik_app_ready: not allowed"},
        RefusalCase{"foreign_origin", call("/vandik_app_ready", "J{}", "https://evil.test"), 403,
                    "command vandik_app_ready: not allowed"},
        RefusalCase{"foreign_origin_with_a_body_that_is_not_json", call("/vandik_app_ready", "J{oops", "https://evil.test"),
                    403, "command vandik_app_ready: not allowed"},
        RefusalCase{"platform_host_over_http", call("/vandik_app_ready", "J{}", "http://app.vandik.io"), 403,
                    "command vandik_app_ready: not allowed"},
        RefusalCase{"platform_host_other_port", call("/vandik_app_ready", "J{}", "https://app.vandik.io:8443"), 403,
                    "command vandik_app_ready: not allowed"},
        RefusalCase{"look_alike_origin", call("/vandik_app_ready", "J{}", "https://app.vandik.io.evil.test"), 403,
                    "command vandik_app_ready: not allowed"},
        RefusalCase{"view_of_no_window", call("/vandik_app_ready", "J{}", "https://app.vandik.io", std::nullopt), 403,
                    "command vandik_app_ready: not allowed"},
        RefusalCase{"label_no_pattern_names", call("/vandik_app_ready", "J{}", "https://app.vandik.io", "vandik-game"),
                    403, "command vandik_app_ready: not allowed"},
        RefusalCase{"command_not_granted", call("/plugin%3Awindow%7Cset_size", "J{}"), 403,
                    "command plugin:window|set_size: not allowed"},
        RefusalCase{"no_payload_as_with_any_body", without_payload(), 400, "malformed call"},
        RefusalCase{"empty_payload", call("/vandik_app_ready", ""), 400, "malformed call"},
        RefusalCase{"payload_past_the_limit", call("/vandik_app_ready", payload_of_size(kMaxCallSize + 1)), 413,
                    "command vandik_app_ready: call too large"},
        RefusalCase{"payload_past_the_limit_from_a_foreign_origin",
                    call("/vandik_app_ready", payload_of_size(kMaxCallSize + 1), "https://evil.test"), 403,
                    "command vandik_app_ready: not allowed"},
        RefusalCase{"bad_percent_escape", call("/vandik_app_ready", "J%7B%zz"), 400,
                    "command vandik_app_ready: malformed call"},
        RefusalCase{"escaped_text_not_utf8", call("/vandik_app_ready", "J%22%FF%22"), 400,
                    "command vandik_app_ready: malformed call"},
        RefusalCase{"bytes_not_base64", call("/vandik_app_ready", "BAA*="), 400,
                    "command vandik_app_ready: malformed call"},
        RefusalCase{"bytes_base64_cut_short", call("/vandik_app_ready", "BAAE"), 400,
                    "command vandik_app_ready: malformed call"},
        RefusalCase{"bytes_base64_padding_inside", call("/vandik_app_ready", "BA=AA"), 400,
                    "command vandik_app_ready: malformed call"},
        RefusalCase{"no_command", call("/", "J{}"), 400, "malformed call"},
        RefusalCase{"command_with_a_slash", call("/a/b", "J{}"), 400, "malformed call"},
        RefusalCase{"escaped_nul_in_command", call("/vandik_app_ready%00x", "J{}"), 400, "malformed call"},
        RefusalCase{"body_not_json", call("/vandik_app_ready", "J{oops"), 400,
                    "command vandik_app_ready: malformed call"},
        RefusalCase{"text_after_the_value", call("/vandik_app_ready", "J{} {}"), 400,
                    "command vandik_app_ready: malformed call"},
        RefusalCase{"body_nested_past_the_limit", call("/vandik_app_ready", nested(1001)), 400,
                    "command vandik_app_ready: malformed call"},
        RefusalCase{"body_nested_deep_enough_to_overflow", call("/vandik_app_ready", nested(200000)), 400,
                    "command vandik_app_ready: malformed call"},
        RefusalCase{"body_without_tag", call("/vandik_app_ready", "{}"), 400,
                    "command vandik_app_ready: malformed call"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AdmitBridgeRequest, GrantedJsonCallCarriesItsCallerAndArguments) {
  // The path is unescaped before the grant is looked up: %3A becomes ':' and %7C becomes '|',
  // which gives the name used as key in the capability.
  auto admitted = admit_bridge_request(call("/plugin%3Awindow%7Cinner_size", R"(J{"text":"hi"})"), capability(), kLocal);
  ASSERT_TRUE(admitted);
  EXPECT_EQ(admitted.value().command, "plugin:window|inner_size");
  EXPECT_EQ(admitted.value().caller.kind, CallerKind::kRemote);
  EXPECT_EQ(admitted.value().caller.origin, std::optional<std::string>("https://app.vandik.io"));
  auto text = admitted.value().arguments.required_string("text");
  ASSERT_TRUE(text);
  EXPECT_EQ(text.value(), "hi");
}

TEST(AdmitBridgeRequest, LocalPageIsTheLocalCaller) {
  // The label fits "private-*", so this also covers a window matched by pattern and not by its
  // full name.
  auto admitted = admit_bridge_request(call("/vandik_app_ready", "J{}", std::string(kLocal), "private-1"), capability(),
                                       kLocal);
  ASSERT_TRUE(admitted);
  EXPECT_EQ(admitted.value().caller.kind, CallerKind::kLocal);
}

TEST(AdmitBridgeRequest, BytePayloadStaysBytes) {
  // "AAF7fQ==" decodes to the bytes 00 01 7B 7D. The last two would read as "{}", yet the B tag
  // alone decides that the payload is bytes, so asking for a string reports kBytePayload.
  auto admitted = admit_bridge_request(call("/vandik_app_ready", "BAAF7fQ=="), capability(), kLocal);
  ASSERT_TRUE(admitted);
  auto text = admitted.value().arguments.required_string("text");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().fault, ArgumentFault::kBytePayload);
}

TEST(AdmitBridgeRequest, PercentEncodedJsonIsDecodedWhole) {
  // As the page global sends it: encodeURIComponent of the JSON text, non-ASCII and '%' included.
  auto admitted = admit_bridge_request(call("/vandik_app_ready", "J%7B%22text%22%3A%22%D8%B3%25%20%2B%22%7D"),
                                       capability(), kLocal);
  ASSERT_TRUE(admitted);
  auto text = admitted.value().arguments.required_string("text");
  ASSERT_TRUE(text);
  // %D8%B3 are the two UTF-8 bytes of one letter, so unescaping has to work on bytes before the
  // text is judged. %25 becomes a plain '%' that must not be unescaped a second time, and %2B
  // stays a plus sign, not a space.
  EXPECT_EQ(text.value(), "\xd8\xb3% +");
}

TEST(AdmitBridgeRequest, PayloadAtTheLimitIsAdmitted) {
  // The limit counts the whole payload as sent: the tag and two quotes take 3 bytes and the
  // letters fill the rest. Exactly kMaxCallSize passes, and the refusal table covers one byte
  // more.
  auto admitted = admit_bridge_request(call("/vandik_app_ready", payload_of_size(kMaxCallSize)), capability(), kLocal);
  EXPECT_TRUE(admitted);
}

TEST(AdmitBridgeRequest, JsonNestedUpToTheLimitIsKeptWhole) {
  // 1000 objects, each but the innermost under the key "a".
  std::string body = "J";
  for (int i = 0; i < 999; ++i) body += R"({"a":)";
  // The 999 openings and the innermost "{}" make 1000 objects, the deepest nesting that is still
  // accepted.
  body += "{}" + std::string(999, '}');
  auto admitted = admit_bridge_request(call("/vandik_app_ready", body), capability(), kLocal);
  ASSERT_TRUE(admitted);
  auto inner = admitted.value().arguments.optional_value("a");
  ASSERT_TRUE(inner);
  ASSERT_TRUE(inner.value().has_value());
  int levels = 1;
  // The value under "a" is already the second object, so counting starts at 1 and ends at 999. For
  // three objects in all it would end at 2. The contains() test must come before the lookup,
  // because operator[] on a const object requires the key to exist.
  for (const nlohmann::json* at = &*inner.value(); at->is_object() && at->contains("a"); at = &(*at)["a"]) ++levels;
  EXPECT_EQ(levels, 999);
}

TEST(AdmitBridgeRequest, JsonThatIsNoObjectIsLeftToTheArguments) {
  // An array is valid JSON, so admission succeeds; only the lookup by name finds that there are no
  // named arguments.
  auto admitted = admit_bridge_request(call("/vandik_app_ready", "J[1]"), capability(), kLocal);
  ASSERT_TRUE(admitted);
  auto text = admitted.value().arguments.required_string("text");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().fault, ArgumentFault::kNotAnObject);
}

// Each row: an event name and whether it is usable.
struct EventNameCase {
  const char* name;
  std::string event;
  bool valid;
};

class EventNames : public testing::TestWithParam<EventNameCase> {};

TEST_P(EventNames, OnlyTheEventNameCharacters) { EXPECT_EQ(is_valid_event_name(GetParam().event), GetParam().valid); }

// The accepted rows use letters, a digit, ':', '/', '-' and '_'. The non-ASCII row is one letter
// stored as two bytes, neither of them in the ASCII range.
INSTANTIATE_TEST_SUITE_P(Table, EventNames,
                         testing::Values(EventNameCase{"update_progress", "vandik://update-progress", true},
                                         EventNameCase{"plain", "ready_1", true},
                                         EventNameCase{"empty", "", false},
                                         EventNameCase{"space", "a b", false},
                                         EventNameCase{"dot", "a.b", false},
                                         EventNameCase{"quote", "a'b", false},
                                         EventNameCase{"non_ascii", "\xc3\xa9", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shell
