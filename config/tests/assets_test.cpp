#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "vandik_config/app_context.hpp"

namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(EmbeddedPage, DecompressesToTheSourcePage) {
  const shell::EmbeddedAssets assets = vandik::config::embedded_assets();
  ASSERT_EQ(assets.entries().size(), 1u);
  EXPECT_EQ(assets.entries()[0].key, "/index.html");
  const auto page = assets.lookup("/index.html");
  ASSERT_TRUE(page.has_value()) << page.error().message;
  ASSERT_TRUE(page.value().has_value());
  const std::string source = read_file(VANDIK_PAGE_SOURCE);
  ASSERT_FALSE(source.empty());
  EXPECT_EQ(*page.value(), source);
  // Compressed at build time: the table holds fewer bytes than the page.
  EXPECT_LT(assets.entries()[0].brotli.size(), source.size());
}

TEST(EmbeddedPage, IsAnHtmlDocumentWithAnEmptyBody) {
  const auto page = vandik::config::embedded_assets().lookup("/index.html");
  ASSERT_TRUE(page.has_value());
  const std::string& html = page.value().value();
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(html.find("<body></body>"), std::string::npos);
}

TEST(EmbeddedPage, OtherKeysAreNotFound) {
  const shell::EmbeddedAssets assets = vandik::config::embedded_assets();
  const auto missing = assets.lookup("/favicon.ico");
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing.value().has_value());
  EXPECT_TRUE(assets.global_csp_hashes().empty());
  EXPECT_TRUE(assets.page_csp_hashes().empty());
}

}  // namespace
