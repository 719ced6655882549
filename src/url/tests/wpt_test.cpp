// The web-platform-tests URL cases without a base, read from the shared test data where it lies.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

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

struct Loaded {
  std::vector<WptCase> cases;
  std::string error;  // why the file could not be read, empty when it was
};

// Reads every object whose base is null. The file holds no lone-surrogate escape today; if one
// appeared, nlohmann-json would refuse the file and the LoadsTheFile test below says so.
Loaded load_cases() {
  Loaded loaded;
  std::ifstream file(WEBURL_WPT_DATA, std::ios::binary);
  if (!file) {
    loaded.error = "cannot open " WEBURL_WPT_DATA;
    return loaded;
  }
  std::stringstream text;
  text << file.rdbuf();
  nlohmann::json data = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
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
