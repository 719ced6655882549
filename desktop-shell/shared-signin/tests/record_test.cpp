/*
 * Pins down the text form of a shared sign-in record by running tables of inputs through the
 * library's constructor, writer and parser. Small builders join JSON by hand, so a row can hold
 * text that a JSON library would not write. The writer tests compare whole strings, the round-trip
 * tests feed the writer's output to the parser, and the reader tables give the parser hand-made
 * text. A reader row with an expected value must be read exactly, and one without must be refused.
 */
#include "shared_signin/record.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using signin::SharedRecord;

// The length is also the shortest a token may have, so a shorter value would break the rows that
// expect success. The writer test and the escaped_token row spell this text out again and must
// change with it.
const std::string kToken = "abcDEF012+-./=_~";  // 16 bytes, every token-only character

// Nothing is escaped here, so both texts must already be valid inside a JSON string. The result
// has no braces, which lets callers put other members before or after it.
std::string member_text(const std::string& user, const std::string& token) {
  return "\"user_id\":\"" + user + "\",\"refresh_token\":\"" + token + "\"";
}

// `tail` goes in directly before the closing brace and must bring its own leading comma, as in
// ",\"updated_at\":0". Without it the record has no time.
std::string record_text(const std::string& user, const std::string& token, const std::string& tail = "") {
  return "{\"v\":1," + member_text(user, token) + tail + "}";
}

// ---- the token character set ----

struct CharsetCase {
  const char* name;
  std::string text;
  bool in_set;
};

class TokenCharsetTest : public testing::TestWithParam<CharsetCase> {};

TEST_P(TokenCharsetTest, Classifies) {
  EXPECT_EQ(signin::is_token_charset(GetParam().text), GetParam().in_set);
}

// The empty text passes because this check looks at characters only; the minimum length is
// enforced elsewhere, as the token_empty row of the constructor table shows. The "nul" row needs
// the explicit length 3, or the string would stop after "a" and pass. "del" is 0x7f, the byte
// right after the accepted '~' (0x7e), so it tests the upper edge of the range.
INSTANTIATE_TEST_SUITE_P(
    Texts, TokenCharsetTest,
    testing::Values(CharsetCase{"empty", "", true},
                    CharsetCase{"letters_digits", "azAZ09", true},
                    CharsetCase{"every_sign", "+-./=_~", true},
                    CharsetCase{"space", "ab cd", false},
                    CharsetCase{"comma", "a,b", false},
                    CharsetCase{"percent", "a%20", false},
                    CharsetCase{"quote", "a\"b", false},
                    CharsetCase{"nul", std::string("a\0b", 3), false},
                    CharsetCase{"non_ascii", "t\xc3\xa9", false},
                    CharsetCase{"del", "a\x7f", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the constructor ----

struct NewCase {
  const char* name;
  std::string user_id;
  std::string token;
  bool accepted;
};

class NewSharedRecordTest : public testing::TestWithParam<NewCase> {};

// The clock is read before and after the call, so the stamp can be checked against a range without
// a fake clock. A refused row ends after the has_value check, because there is no record to look
// into.
TEST_P(NewSharedRecordTest, ValidatesAndStamps) {
  const NewCase& c = GetParam();
  const std::int64_t before = signin::now_unix_ms();
  const auto record = signin::new_shared_record(c.user_id, c.token);
  const std::int64_t after = signin::now_unix_ms();
  ASSERT_EQ(record.has_value(), c.accepted);
  if (!record) return;
  EXPECT_EQ(record->v, 1);
  EXPECT_EQ(record->user_id, c.user_id);
  EXPECT_EQ(record->refresh_token.reveal(), c.token);
  EXPECT_GE(record->updated_at, before);
  EXPECT_LE(record->updated_at, after);
}

// The rows sit on both sides of each limit: 64 bytes pass and 65 fail for a user id, 16 and 4096
// pass and 15 and 4097 fail for a token. User ids take a smaller character set than tokens: '-'
// and '_' pass, while '.', '/', '+', '~' and '=' are fine in a token but refused here. Surrounding
// white space is refused, not trimmed.
INSTANTIATE_TEST_SUITE_P(
    Inputs, NewSharedRecordTest,
    testing::Values(NewCase{"plain", "user_1-A", kToken, true},
                    NewCase{"user_64_bytes", std::string(64, 'u'), kToken, true},
                    NewCase{"user_65_bytes", std::string(65, 'u'), kToken, false},
                    NewCase{"user_empty", "", kToken, false},
                    NewCase{"user_with_dot", "a.b", kToken, false},
                    NewCase{"user_with_slash", "a/b", kToken, false},
                    NewCase{"user_with_plus", "a+b", kToken, false},
                    NewCase{"user_with_tilde", "a~b", kToken, false},
                    NewCase{"user_with_equals", "a=b", kToken, false},
                    NewCase{"user_non_ascii", "jos\xc3\xa9", kToken, false},
                    NewCase{"user_leading_space", " u", kToken, false},
                    NewCase{"user_trailing_newline", "u\n", kToken, false},
                    NewCase{"token_15_bytes", "u", std::string(15, 't'), false},
                    NewCase{"token_16_bytes", "u", std::string(16, 't'), true},
                    NewCase{"token_4096_bytes", "u", std::string(4096, 't'), true},
                    NewCase{"token_4097_bytes", "u", std::string(4097, 't'), false},
                    NewCase{"token_empty", "u", "", false},
                    NewCase{"token_with_space", "u", "abcdefgh ijklmnop", false},
                    NewCase{"token_trailing_space", "u", kToken + " ", false},
                    NewCase{"token_non_ascii", "u", kToken + "\xc3\xa9", false},
                    NewCase{"token_with_quote", "u", kToken + "\"", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Bracketing the call between two readings of system_clock checks both the epoch and the unit:
// seconds or microseconds would fall far outside the range.
TEST(NowUnixMs, FollowsTheWallClock) {
  using namespace std::chrono;
  const auto before = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const auto now = signin::now_unix_ms();
  const auto after = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

// ---- the writer ----

SharedRecord make_record(std::string user, std::string token, std::int64_t updated_at) {
  // Fills the record directly, without the checks of new_shared_record, so tests can choose the
  // time and use invalid texts. `v` keeps its default, which the writer tests expect to come out
  // as 1.
  SharedRecord r;
  r.user_id = std::move(user);
  r.refresh_token = signin::Secret(std::move(token));
  r.updated_at = updated_at;
  return r;
}

// Compares the whole string, so member order and the absence of white space are part of what is
// fixed.
TEST(SharedRecordToJson, WritesTheFixedForm) {
  const auto text = signin::shared_record_to_json(make_record("u1", kToken, 1700000000123));
  EXPECT_EQ(text.reveal(),
            "{\"v\":1,\"user_id\":\"u1\",\"refresh_token\":\"abcDEF012+-./=_~\",\"updated_at\":1700000000123}");
}

// The smallest 64-bit value has no positive counterpart, so a writer that negates first and then
// prints the digits would fail on it. Zero must be written out too, although the reader takes a
// missing time as 0.
TEST(SharedRecordToJson, WritesNegativeAndExtremeTimes) {
  EXPECT_EQ(signin::shared_record_to_json(make_record("u", kToken, -5)).reveal(), record_text("u", kToken, ",\"updated_at\":-5"));
  EXPECT_EQ(signin::shared_record_to_json(make_record("u", kToken, std::numeric_limits<std::int64_t>::min())).reveal(),
            record_text("u", kToken, ",\"updated_at\":-9223372036854775808"));
  EXPECT_EQ(signin::shared_record_to_json(make_record("u", kToken, 0)).reveal(), record_text("u", kToken, ",\"updated_at\":0"));
}

TEST(SharedRecordToJson, EscapesTextsItDoesNotValidate) {
  const auto text = signin::shared_record_to_json(make_record("a\"b\\c\n\x01", "t\xc3\xa9", 1));
  EXPECT_EQ(text.reveal(),
            "{\"v\":1,\"user_id\":\"a\\\"b\\\\c\\n\\u0001\",\"refresh_token\":\"t\xc3\xa9\",\"updated_at\":1}");
  EXPECT_FALSE(signin::parse_shared_record(text.reveal()));
}

struct RoundTripCase {
  const char* name;
  std::string user;
  std::string token;
  std::int64_t updated_at;
};

class RoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, ReadsBackAnEqualRecord) {
  const RoundTripCase& c = GetParam();
  const SharedRecord record = make_record(c.user, c.token, c.updated_at);
  const auto read = signin::parse_shared_record(signin::shared_record_to_json(record).reveal());
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, record);
}

// "longest" combines the maximum lengths, 64 and 4096 bytes. The two extreme times would lose
// digits if either side passed them through a double, which holds only 53 bits of precision.
INSTANTIATE_TEST_SUITE_P(
    Records, RoundTripTest,
    testing::Values(RoundTripCase{"short", "u", kToken, 1},
                    RoundTripCase{"longest", std::string(64, 'Z'), std::string(4096, '~'), 1700000000000},
                    RoundTripCase{"zero_time", "a-b_c", "0123456789abcdef", 0},
                    RoundTripCase{"negative_time", "x", kToken + "==", -1},
                    RoundTripCase{"max_time", "x", kToken, std::numeric_limits<std::int64_t>::max()},
                    RoundTripCase{"min_time", "x", kToken, std::numeric_limits<std::int64_t>::min()}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers the real path, with a time stamped by the library instead of one picked by the test.
TEST(RoundTrip, ANewRecordReadsBackEqual) {
  const auto record = signin::new_shared_record("user_9", kToken);
  ASSERT_TRUE(record);
  const auto read = signin::parse_shared_record(signin::shared_record_to_json(*record).reveal());
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, *record);
}

// ---- the reader ----

struct Expected {
  // There is no field for `v`, because a record that was read must have 1 there, which the test
  // checks for each accepted row.
  std::string user;
  std::string token;
  std::int64_t updated_at;
};

struct ParseCase {
  const char* name;
  std::string text;
  // No value means that the parser must refuse the text.
  std::optional<Expected> expected;
};

class ParseSharedRecordTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseSharedRecordTest, Reads) {
  const ParseCase& c = GetParam();
  const auto record = signin::parse_shared_record(c.text);
  ASSERT_EQ(record.has_value(), c.expected.has_value());
  if (!record) return;
  EXPECT_EQ(record->v, 1);
  EXPECT_EQ(record->user_id, c.expected->user);
  EXPECT_EQ(record->refresh_token.reveal(), c.expected->token);
  EXPECT_EQ(record->updated_at, c.expected->updated_at);
}

// Namespace-scope objects in one file are initialized from top to bottom. This one needs kToken,
// and kGood below needs this one through with_time, so the order must stay.
const std::string kMembers = member_text("u1", kToken);
const Expected kU1{"u1", kToken, 42};
const Expected kU1Zero{"u1", kToken, 0};
const std::nullopt_t kNone = std::nullopt;

// The default expectation has the time 42, so a row whose text leaves the time out must pass
// kU1Zero or its own Expected.
ParseCase ok(const char* name, std::string text, Expected e = kU1) { return {name, std::move(text), e}; }
ParseCase none(const char* name, std::string text) { return {name, std::move(text), kNone}; }
// The argument is raw JSON, not a string value: with_v("1.0") gives a number and with_v("\"1\"") a
// string. The other with_ builders work the same way, which lets with_time("1,\"updated_at\":1")
// slip in a second member.
std::string with_v(const std::string& v) { return "{\"v\":" + v + "," + kMembers + ",\"updated_at\":42}"; }
std::string with_time(const std::string& t) { return "{\"v\":1," + kMembers + ",\"updated_at\":" + t + "}"; }
// This and with_token write no updated_at, so their accepted rows expect the time 0.
std::string with_user(const std::string& u) { return "{\"v\":1,\"user_id\":" + u + ",\"refresh_token\":\"" + kToken + "\"}"; }
std::string with_token(const std::string& t) { return "{\"v\":1,\"user_id\":\"u1\",\"refresh_token\":" + t + "}"; }
const std::string kGood = with_time("42");

INSTANTIATE_TEST_SUITE_P(
    ObjectForm, ParseSharedRecordTest,
    testing::Values(
        ok("written_order", kGood),
        ok("reversed_order", "{\"updated_at\":42,\"refresh_token\":\"" + kToken + "\",\"user_id\":\"u1\",\"v\":1}"),
        ok("white_space_everywhere", " \t\r\n{ \"v\" :\t1 ,\n\"user_id\" : \"u1\" ,\r\"refresh_token\":\"" + kToken +
                                         "\" , \"updated_at\" : 42 }\n\r\t "),
        ok("extra_scalar_member", "{\"x\":true," + kMembers + ",\"v\":1,\"updated_at\":42}"),
        ok("extra_nested_member", "{\"x\":{\"a\":[1,{\"b\":[[],{}],\"c\":null}],\"d\":\"e\"},\"v\":1," + kMembers +
                                      ",\"updated_at\":42}"),
        ok("extra_deeply_nested", "{\"x\":" + std::string(500, '[') + std::string(500, ']') + ",\"v\":1," + kMembers +
                                      ",\"updated_at\":42}"),
        ok("known_keys_inside_extra_member", "{\"x\":{\"v\":2,\"user_id\":\"a.b\",\"v\":3},\"v\":1," + kMembers +
                                                 ",\"updated_at\":42}"),
        ok("repeated_extra_member", "{\"x\":1,\"x\":2,\"v\":1," + kMembers + ",\"updated_at\":42}"),
        ok("escaped_key", "{\"\\u0076\":1," + kMembers + ",\"updated_at\":42}"),
        ok("escaped_token", "{\"v\":1,\"user_id\":\"u\\u0031\",\"refresh_token\":\"abc\\u0044EF012+-.\\/=_~\","
                            "\"updated_at\":42}"),
        ok("missing_updated_at", "{\"v\":1," + kMembers + "}", kU1Zero),
        ok("negative_updated_at", with_time("-7"), Expected{"u1", kToken, -7}),
        ok("minus_zero_updated_at", with_time("-0"), kU1Zero),
        ok("max_updated_at", with_time("9223372036854775807"), Expected{"u1", kToken, std::numeric_limits<std::int64_t>::max()}),
        ok("min_updated_at", with_time("-9223372036854775808"), Expected{"u1", kToken, std::numeric_limits<std::int64_t>::min()}),
        ok("user_64_bytes", with_user("\"" + std::string(64, 'u') + "\""), Expected{std::string(64, 'u'), kToken, 0}),
        ok("token_16_bytes", with_token("\"" + std::string(16, 't') + "\""), Expected{"u1", std::string(16, 't'), 0}),
        ok("token_4096_bytes", with_token("\"" + std::string(4096, 't') + "\""), Expected{"u1", std::string(4096, 't'), 0}),
        none("missing_v", "{" + kMembers + ",\"updated_at\":42}"),
        none("missing_user_id", "{\"v\":1,\"refresh_token\":\"" + kToken + "\"}"),
        none("missing_refresh_token", "{\"v\":1,\"user_id\":\"u1\"}"),
        none("empty_object", "{}"),
        none("key_in_other_case", "{\"V\":1," + kMembers + "}"),
        none("two_user_ids_same_value", "{\"v\":1," + kMembers + ",\"user_id\":\"u1\"}"),
        none("two_v", "{\"v\":1,\"v\":1," + kMembers + "}"),
        none("two_tokens", "{\"v\":1," + kMembers + ",\"refresh_token\":\"" + kToken + "\"}"),
        none("two_updated_at", with_time("1,\"updated_at\":1")),
        none("repeat_by_escaped_key", "{\"v\":1," + kMembers + ",\"\\u0076\":1}"),
        none("v_2", with_v("2")), none("v_0", with_v("0")), none("v_256", with_v("256")),
        none("v_1_0", with_v("1.0")), none("v_1e0", with_v("1e0")), none("v_string", with_v("\"1\"")),
        none("v_null", with_v("null")), none("v_true", with_v("true")), none("v_negative", with_v("-1")),
        none("v_minus_zero", with_v("-0")), none("v_object", with_v("{}")), none("v_array", with_v("[1]")),
        none("v_huge", with_v("18446744073709551616")),
        none("updated_at_fraction", with_time("1.5")), none("updated_at_whole_fraction", with_time("42.0")),
        none("updated_at_exponent", with_time("1e3")), none("updated_at_null", with_time("null")),
        none("updated_at_string", with_time("\"42\"")), none("updated_at_2_pow_63", with_time("9223372036854775808")),
        none("updated_at_below_min", with_time("-9223372036854775809")),
        none("updated_at_leading_zero", with_time("042")), none("updated_at_plus", with_time("+42")),
        none("updated_at_object", with_time("{}")),
        none("user_number", with_user("7")), none("user_null", with_user("null")),
        none("user_65_bytes", with_user("\"" + std::string(65, 'u') + "\"")), none("user_empty", with_user("\"\"")),
        none("user_with_dot", with_user("\"a.b\"")), none("user_non_ascii", with_user("\"jos\xc3\xa9\"")),
        none("user_escaped_non_ascii", with_user("\"jos\\u00e9\"")), none("user_leading_space", with_user("\" u1\"")),
        none("user_array", with_user("[\"u1\"]")),
        none("token_15_bytes", with_token("\"" + std::string(15, 't') + "\"")),
        none("token_4097_bytes", with_token("\"" + std::string(4097, 't') + "\"")),
        none("token_null", with_token("null")), none("token_with_space", with_token("\"abcdefgh ijklmnop\"")),
        none("token_escaped_nul", with_token("\"" + kToken + "\\u0000\"")),
        none("token_escaped_newline", with_token("\"" + kToken + "\\n\""))),
    [](const auto& info) { return std::string(info.param.name); });

// Only space, tab, CR and LF count as white space around the record; form feed, vertical tab, a
// no-break space or a byte order mark make it invalid. An ignored member must still be
// well-formed: the bad_utf8, raw_control, lone_surrogate and bad_escape rows carry a good version,
// user and token, so only the extra member can cause the refusal. NUL bytes are added with
// std::string(1, '\0'), because appending the literal "\0" would add nothing.
INSTANTIATE_TEST_SUITE_P(
    Shape, ParseSharedRecordTest,
    testing::Values(
        ok("trailing_white_space", kGood + " \t\r\n"),
        none("trailing_letter", kGood + "x"), none("trailing_object", kGood + "{}"),
        none("trailing_nul", kGood + std::string(1, '\0')),
        none("nul_then_text", kGood + std::string(1, '\0') + "x"), none("raw_nul_in_extra_member", "{\"x\":\"" + std::string(1, '\0') + "\"," + kMembers + ",\"v\":1}"), none("trailing_form_feed", kGood + "\f"),
        none("trailing_vertical_tab", kGood + "\v"), none("trailing_no_break_space", kGood + "\xc2\xa0"),
        none("leading_form_feed", "\f" + kGood), none("leading_byte_order_mark", "\xEF\xBB\xBF" + kGood),
        none("leading_comment", "/*c*/" + kGood), none("trailing_comment", kGood + "//c"),
        none("empty", ""), none("white_space_only", " \n\t\r"), none("string", "\"x\""), none("number", "1"),
        none("true", "true"), none("false", "false"), none("null", "null"),
        none("trailing_comma", "{\"v\":1," + kMembers + ",}"), none("missing_colon", "{\"v\" 1," + kMembers + "}"),
        none("single_quotes", "{'v':1," + kMembers + "}"), none("unterminated", "{\"v\":1," + kMembers),
        none("unterminated_string", "{\"v\":1,\"user_id\":\"u1"), none("nan", with_time("NaN")),
        none("bare_word_member", "{\"x\":yes,\"v\":1," + kMembers + "}"),
        none("bad_utf8_in_extra_member", "{\"x\":\"\xff\",\"v\":1," + kMembers + "}"),
        none("raw_control_in_extra_member", "{\"x\":\"a\x01\",\"v\":1," + kMembers + "}"),
        none("lone_surrogate_in_extra_member", "{\"x\":\"\\ud800\",\"v\":1," + kMembers + "}"),
        none("bad_escape_in_extra_member", "{\"x\":\"\\q\",\"v\":1," + kMembers + "}"),
        none("unclosed_extra_member", "{\"x\":[1,\"v\":1," + kMembers + "}")),
    [](const auto& info) { return std::string(info.param.name); });

// Left without its closing bracket so that rows can add a fourth element, a fifth one or a broken
// ending.
const std::string kArray3 = "[1,\"u1\",\"" + kToken + "\"";

// The array form goes by position: version, user id, token and an optional time. Three elements
// give the time 0, but an explicit null in fourth place is refused instead of counting as absent.
// A fifth element is refused as well, unlike an unknown member in the object form. The value rules
// are shared with that form, as the 15-byte token shows.
INSTANTIATE_TEST_SUITE_P(
    ArrayForm, ParseSharedRecordTest,
    testing::Values(ok("three_elements", kArray3 + "]", kU1Zero), ok("four_elements", kArray3 + ",42]"),
                    ok("spaced", " [ 1 , \"u1\" ,\n\"" + kToken + "\" , 42 ] "),
                    none("five_elements", kArray3 + ",42,1]"), none("two_elements", "[1,\"u1\"]"),
                    none("empty_array", "[]"), none("wrong_order", "[\"u1\",1,\"" + kToken + "\"]"),
                    none("null_time", kArray3 + ",null]"), none("object_time", kArray3 + ",{}]"),
                    none("fraction_time", kArray3 + ",4.2]"), none("v_2", "[2,\"u1\",\"" + kToken + "\"]"),
                    none("nested_element", "[[1],\"u1\",\"" + kToken + "\"]"),
                    none("short_token", "[1,\"u1\",\"" + std::string(15, 't') + "\"]"),
                    none("trailing_text", kArray3 + "]x"), none("trailing_comma", kArray3 + ",]")),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
