// Reading a call's JSON: with long strings lifted out or not, the value is what nlohmann's reader
// gives, and whatever it refuses is refused.

#include "call_json.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>
#include <string>

namespace shell {
namespace {

using nlohmann::json;

// Both readers get the same bound, since a difference here would look like a parsing disagreement.
constexpr int kDepth = 1000;

// The plain reader, with the same depth rule: at most kDepth containers one inside the other.
std::optional<json> plain_read(const std::string& text) {
  // The flag lives outside the callback because returning false there only drops the value at hand
  // and parsing goes on. Once set it stays set, and the whole text counts as refused.
  bool too_deep = false;
  json value = json::parse(
      text,
      [&](int depth, json::parse_event_t event, json&) {
        // For a start event, depth is the number of containers already open: 0 for the outermost,
        // 999 for the 1000th, which passes, and 1000 for the next, which does not.
        const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
        return !(too_deep |= opens && depth >= kDepth);
      },
      false);
  // With exceptions switched off in the call above, a syntax error comes back as a discarded
  // value.
  if (value.is_discarded() || too_deep) return std::nullopt;
  return value;
}

// A failed ASSERT leaves only this helper, so the caller's loop goes on with its next text.
void expect_same(const std::string& text) {
  const std::optional<json> expected = plain_read(text);
  // The low thresholds put short strings such as "aaaa" on the lifting path too, and the last one
  // is the real constant.
  for (std::size_t lift_at : {std::size_t{0}, std::size_t{1}, std::size_t{3}, kLiftedStringBytes}) {
    const std::optional<json> got = parse_call_json(text, kDepth, lift_at);
    ASSERT_EQ(got.has_value(), expected.has_value()) << "lift at " << lift_at << ": " << text;
    if (got) {
      ASSERT_EQ(*got, *expected) << "lift at " << lift_at << ": " << text;
    }
  }
}

TEST(ParseCallJson, ReadsWhatThePlainReaderReads) {
  const std::string chunk(300000, 'Q');
  // The list mixes valid and broken texts, and the plain reader decides which is which. The runs
  // of 127 and 128 letters place a special byte just before and just after the 128-byte mark. A
  // raw 0x7f is legal inside a JSON string while a raw tab is not, so the two must not be treated
  // alike.
  for (const std::string& text : std::vector<std::string>{
           R"({"data":")" + chunk + R"("})",
           R"({"data" : ")" + chunk + "\"\n}",
           R"({")" + chunk + R"(":"key is not lifted"})",
           R"({")" + chunk + R"(" : 1, "b": [")" + chunk + "\", \"x\", 1, \"" + chunk + R"("]})",
           R"(["aaaa", "b\"bbb", "c\\", "dddd\u00e9", "eeee\n", "ffff"])",
           "[\"tab\tinside\", \"xxxxxxxx\"]",
           "[\"caf\xc3\xa9 non-ascii\", \"xxxxxxxx\"]",
           "[\"bad \xff utf-8\", \"xxxxxxxx\"]",
           "\"" + chunk + "\"",
           // Past the first blocks of a long string: an escape, a raw tab, UTF-8, a byte 0x7f.
           "[\"" + std::string(200, 'Q') + "\\n" + std::string(200, 'Q') + "\", \"xxxx\"]",
           "[\"" + std::string(150, 'Q') + "\t" + std::string(200, 'Q') + "\", \"xxxx\"]",
           "[\"" + std::string(130, 'Q') + "\xc3\xa9" + std::string(200, 'Q') + "\", \"xxxx\"]",
           "[\"" + std::string(127, 'Q') + "\x7f\", \"xxxx\"]",
           "[\"" + std::string(128, 'Q') + "\\\"" + std::string(70, 'Q') + "\", \"xxxx\"]",
           R"({"a":{"b":[{"c":"deep value"}]},"z":"zzzz"})",
           R"({"data":")" + chunk + R"(")",          // unterminated object
           R"({"data":")" + chunk,                   // unterminated string
           R"({"data":")" + chunk + R"(" "x":1})",   // missing comma
           R"(["aaaa" "bbbb"])",
           R"({"a" "bbbb"})",
           R"(["aaaa"] ["bbbb"])",
           R"(1 "bbbb")",
           R"("aaaa":1)",
           R"("\")",
           R"(["\\", "aaaa"])",
           R"({"a":"b" , "c" :"dddd"})",
           "",
           "\"\"",
           "[]",
       }) {
    expect_same(text);
  }
}

TEST(ParseCallJson, DepthLimitStillHolds) {
  const std::string deep = std::string(kDepth + 1, '[') + "\"aaaa\"" + std::string(kDepth + 1, ']');
  // Comparing the readers shows only that they agree; these direct checks pin the limit itself,
  // with 1001 arrays refused and 1000 accepted.
  EXPECT_FALSE(parse_call_json(deep, kDepth, 1));
  expect_same(deep);
  const std::string at_limit = std::string(kDepth, '[') + "\"aaaa\"" + std::string(kDepth, ']');
  EXPECT_TRUE(parse_call_json(at_limit, kDepth, 1));
  expect_same(at_limit);
}

// Random values and their texts, broken at random: both readers agree on every one.
json random_value(std::mt19937& random, int depth) {
  // Several of these hold quotes, backslashes or brackets, so that characters inside a string
  // could be mistaken for structure.
  const char* const strings[] = {"aaaa", "b\"b", "c\\c", "d\u00e9d", "e\ne", "", "ffffffffff", "g/g", "{[\":,]}"};
  // Past depth 3 only the four scalar cases remain, which ends the recursion with at most four
  // containers inside one another.
  switch (depth > 3 ? random() % 4 : random() % 6) {
    case 0:
      return strings[random() % std::size(strings)];
    case 1:
      return static_cast<int>(random() % 100);
    case 2:
      return nullptr;
    case 3:
      return std::string(random() % 20, 'x');
    case 4: {
      json array = json::array();
      for (int i = random() % 4; i > 0; --i) array.push_back(random_value(random, depth + 1));
      return array;
    }
    default: {
      json object = json::object();
      // A key drawn twice overwrites its earlier value, so the object can end up with fewer
      // entries than rounds.
      for (int i = random() % 4; i > 0; --i) object[strings[random() % std::size(strings)]] = random_value(random, depth + 1);
      return object;
    }
  }
}

TEST(ParseCallJson, AgreesOnRandomTextsWholeAndBroken) {
  // The fixed seed repeats the same sequence on every run, so a failing text comes up again.
  std::mt19937 random(14);
  const std::string noise = "\"\\:,[]{} a";
  for (int round = 0; round < 3000; ++round) {
    // An indent of -1 writes compact text, while 1 adds line breaks and spaces between the tokens.
    std::string text = random_value(random, 0).dump(random() % 2 ? -1 : 1);
    expect_same(text);
    // The loop makes one to three edits, each removing or inserting one byte, which can also split
    // an escape or a UTF-8 letter. It stops on an empty text because the remainder by size() below
    // would divide by zero.
    for (int cut = random() % 3; cut >= 0 && !text.empty(); --cut) {
      const std::size_t at = random() % text.size();
      if (random() % 2) text.erase(at, 1);
      else text.insert(at, 1, noise[random() % noise.size()]);
    }
    expect_same(text);
  }
}

}  // namespace
}  // namespace shell
