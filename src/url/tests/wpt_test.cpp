// The web-platform-tests URL cases without a base, read from the shared test data where it lies.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "test_support/print_row.hpp"
#include "weburl/url.hpp"

namespace {

struct WptCase {
  std::string name;
  std::string input;
  bool failure = false;
  std::string href, protocol, username, password, host, hostname, port, pathname, search, hash;
};

// Shown by gtest in place of a byte dump when a case fails.
void PrintTo(const WptCase& c, std::ostream* os) { *os << "input " << testing::PrintToString(c.input); }

std::string test_name(size_t index, const std::string& input) {
  std::string name = "case_" + std::to_string(index) + "_";
  for (unsigned char ch : input) {
    if (name.size() > 60) break;
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) name.push_back(static_cast<char>(ch));
    else if (name.back() != '_') name.push_back('_');
  }
  return name;
}

int hex4(std::string_view s, size_t at) {
  if (at + 4 > s.size()) return -1;
  int value = 0;
  for (size_t i = at; i < at + 4; ++i) {
    char ch = s[i];
    int digit = (ch >= '0' && ch <= '9') ? ch - '0'
                : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
                : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10
                                           : -1;
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Upstream copies of the file carry lone-surrogate escapes, which nlohmann-json refuses. A browser
// hands its parser a USVString, where each lone surrogate is already U+FFFD, so that is what they become.
std::string replace_lone_surrogates(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\\' || i + 1 >= json.size()) {
      out.push_back(json[i]);
      continue;
    }
    if (json[i + 1] != 'u') {
      out.append(json.substr(i, 2));
      ++i;
      continue;
    }
    int unit = hex4(json, i + 2);
    bool high = unit >= 0xD800 && unit <= 0xDBFF;
    bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high && i + 11 < json.size() && json[i + 6] == '\\' && json[i + 7] == 'u') {
      int next = hex4(json, i + 8);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        out.append(json.substr(i, 12));
        i += 11;
        continue;
      }
    }
    out.append((high || low) ? "\\uFFFD" : json.substr(i, 6));
    i += 5;
  }
  return out;
}

struct SurrogateRow {
  const char* name;
  std::string json;
  std::string value;
};

using test_support::PrintTo;

const SurrogateRow kSurrogateRows[] = {
    {"lone_high", R"(["a\uD800b"])", "a\uFFFDb"},
    {"lone_low", R"(["\uDC00"])", "\uFFFD"},
    {"high_at_end", R"(["\uDBFF"])", "\uFFFD"},
    {"pair_kept", R"(["\uD83D\uDE00"])", "\U0001F600"},
    {"two_highs", R"(["\uD800\uD800\uDC00"])", "\uFFFD\U00010000"},
    {"escaped_backslash_before_u", R"(["\\uD800"])", "\\uD800"},
};

class LoneSurrogates : public testing::TestWithParam<SurrogateRow> {};

TEST_P(LoneSurrogates, BecomeReplacementCharacters) {
  nlohmann::json parsed = nlohmann::json::parse(replace_lone_surrogates(GetParam().json), nullptr, false);
  ASSERT_TRUE(parsed.is_array());
  EXPECT_EQ(parsed[0].get<std::string>(), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Table, LoneSurrogates, testing::ValuesIn(kSurrogateRows),
                         [](const testing::TestParamInfo<SurrogateRow>& info) { return info.param.name; });

struct Loaded {
  std::vector<WptCase> cases;
  std::string error;  // why the file could not be read, empty when it was
};

// Reads every object whose base is null.
Loaded load_cases() {
  Loaded loaded;
  std::ifstream file(WEBURL_WPT_DATA, std::ios::binary);
  if (!file) {
    loaded.error = "cannot open " WEBURL_WPT_DATA;
    return loaded;
  }
  std::stringstream text;
  text << file.rdbuf();
  nlohmann::json data = nlohmann::json::parse(replace_lone_surrogates(text.str()), nullptr, /*allow_exceptions=*/false);
  if (data.is_discarded() || !data.is_array()) {
    loaded.error = "not a JSON array: " WEBURL_WPT_DATA;
    return loaded;
  }
  for (const nlohmann::json& item : data) {
    if (!item.is_object()) continue;  // section comments
    auto base = item.find("base");
    if (base != item.end() && !base->is_null()) continue;
    WptCase c;
    c.input = item.at("input").get<std::string>();
    c.name = test_name(loaded.cases.size(), c.input);
    c.failure = item.value("failure", false);
    if (!c.failure) {
      c.href = item.at("href").get<std::string>();
      c.protocol = item.at("protocol").get<std::string>();
      c.username = item.at("username").get<std::string>();
      c.password = item.at("password").get<std::string>();
      c.host = item.at("host").get<std::string>();
      c.hostname = item.at("hostname").get<std::string>();
      c.port = item.at("port").get<std::string>();
      c.pathname = item.at("pathname").get<std::string>();
      c.search = item.at("search").get<std::string>();
      c.hash = item.at("hash").get<std::string>();
    }
    loaded.cases.push_back(std::move(c));
  }
  return loaded;
}

const Loaded& loaded_cases() {
  static const Loaded kLoaded = load_cases();
  return kLoaded;
}

std::vector<WptCase> cases_or_placeholder() {
  // gtest needs at least one value; an unreadable file is reported by LoadsTheFile.
  const Loaded& loaded = loaded_cases();
  if (loaded.cases.empty()) return {WptCase{"unreadable_data", "", true, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}}};
  return loaded.cases;
}

TEST(WptUrlData, LoadsTheFile) {
  const Loaded& loaded = loaded_cases();
  EXPECT_EQ(loaded.error, "");
  EXPECT_FALSE(loaded.cases.empty());
}

class WptUrlCase : public testing::TestWithParam<WptCase> {};

TEST_P(WptUrlCase, ParsesAsTheStandardSays) {
  const WptCase& c = GetParam();
  SCOPED_TRACE("input: " + c.input);
  std::optional<weburl::Url> url = weburl::parse(c.input);
  if (c.failure) {
    EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
    return;
  }
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href(), c.href);
  EXPECT_EQ(url->protocol(), c.protocol);
  EXPECT_EQ(url->username(), c.username);
  EXPECT_EQ(url->password(), c.password);
  EXPECT_EQ(url->host(), c.host);
  EXPECT_EQ(url->hostname(), c.hostname);
  EXPECT_EQ(url->port(), c.port);
  EXPECT_EQ(url->pathname(), c.pathname);
  EXPECT_EQ(url->search(), c.search);
  EXPECT_EQ(url->hash(), c.hash);

  // The serialisation must read back as the same URL.
  std::optional<weburl::Url> again = weburl::parse(url->href());
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(*again == *url) << "re-parsed as " << again->href();
}

INSTANTIATE_TEST_SUITE_P(NoBase, WptUrlCase, testing::ValuesIn(cases_or_placeholder()),
                         [](const testing::TestParamInfo<WptCase>& info) { return info.param.name; });

}  // namespace
