/*
 * Tests asset lookup against tables compressed on the spot with the brotli encoder, so no prepared
 * binary files are needed. One suite reads intact entries with matching and nearly matching keys,
 * and another feeds damaged streams and expects an error, not an empty result. A last test covers
 * an empty table.
 */
#include "shell_appcontext/embedded_assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <string>
#include <vector>

#include "test_support/print_row.hpp"

namespace {

using test_support::PrintTo;

// size goes in as the buffer's capacity and comes back as the compressed length. The resize
// matters: the unused tail would otherwise be rejected as trailing bytes.
std::vector<std::uint8_t> compress(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  const bool ok = BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  EXPECT_TRUE(ok);
  out.resize(size);
  return out;
}

// A text longer than the decoder's output buffer, so the stream is read in several steps.
std::string large_text() {
  std::string text;
  // Each line has at least 7 characters, so the text is at least 35,000 bytes, more than two of
  // the decoder's 16384-byte buffers.
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + "\n";
  return text;
}

// An empty expected means a successful lookup that finds nothing, not a failure.
struct LookupCase {
  const char* name;
  std::string key;
  std::optional<std::string> expected;
};

class AssetLookup : public testing::TestWithParam<LookupCase> {};

const std::string kIndex = "<!DOCTYPE html><html><body></body></html>";
const std::string kLarge = large_text();
const std::string kEmpty;

TEST_P(AssetLookup, FindsByExactKeyAndDecompresses) {
  const auto index = compress(kIndex);
  const auto large = compress(kLarge);
  const auto empty = compress(kEmpty);
  // Entries must be listed in ascending key order, or the constructor's assertion fails.
  const shell::EmbeddedAssets assets({{"/empty.txt", empty}, {"/index.html", index}, {"/large.txt", large}});
  const auto result = assets.lookup(GetParam().key);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result.value(), GetParam().expected);
}

// The near misses stop the binary search at different places: "/index" lands on "/index.html",
// "/index.html/" on "/large.txt", and "index.html" runs past the end because 'i' sorts after '/'.
INSTANTIATE_TEST_SUITE_P(
    Table, AssetLookup,
    testing::Values(LookupCase{"index", "/index.html", kIndex}, LookupCase{"large", "/large.txt", kLarge},
                    LookupCase{"empty_file", "/empty.txt", kEmpty},
                    LookupCase{"without_leading_slash", "index.html", std::nullopt},
                    LookupCase{"other_case", "/INDEX.html", std::nullopt},
                    LookupCase{"prefix_of_key", "/index", std::nullopt},
                    LookupCase{"key_with_suffix", "/index.html/", std::nullopt},
                    LookupCase{"empty_key", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct CorruptCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

class AssetCorrupt : public testing::TestWithParam<CorruptCase> {};

TEST_P(AssetCorrupt, IsAnErrorNotAPage) {
  const auto bytes = GetParam().bytes;
  const shell::EmbeddedAssets assets({{"/index.html", bytes}});
  const auto result = assets.lookup("/index.html");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code, shell::AssetErrorCode::kCorrupt);
  EXPECT_FALSE(result.error().message.empty());
}

// Half a stream makes the decoder ask for input that is not there.
std::vector<std::uint8_t> truncated() {
  auto bytes = compress(kLarge);
  bytes.resize(bytes.size() / 2);
  return bytes;
}

// The stream itself is complete, so only the check for leftover input can reject it.
std::vector<std::uint8_t> with_trailing_bytes() {
  auto bytes = compress(kIndex);
  bytes.push_back(0x00);
  bytes.push_back(0x41);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(Table, AssetCorrupt,
                         testing::Values(CorruptCase{"no_bytes", {}}, CorruptCase{"truncated", truncated()},
                                         CorruptCase{"trailing_bytes", with_trailing_bytes()},
                                         CorruptCase{"garbage", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff}}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no entries the search returns end() at once, which must not be dereferenced.
TEST(EmbeddedAssets, NoContentSecurityHashes) {
  const shell::EmbeddedAssets assets({});
  EXPECT_TRUE(assets.global_csp_hashes().empty());
  EXPECT_TRUE(assets.page_csp_hashes().empty());
  EXPECT_TRUE(assets.entries().empty());
  const auto result = assets.lookup("/index.html");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result.value(), std::nullopt);
}

}  // namespace
