#pragma once
// The application's own files, compiled in as Brotli-compressed bytes and served by the local asset scheme.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell_appcontext/result.hpp"

namespace shell {

// One compiled-in file. Keys are absolute asset paths ("/index.html").
struct EmbeddedAsset {
  std::string_view key;
  std::span<const std::uint8_t> brotli;  // compressed bytes, static storage
};

enum class AssetErrorCode {
  kCorrupt,  // the compressed bytes do not decode: a broken build
};

struct AssetError {
  AssetErrorCode code;
  std::string message;
};

class EmbeddedAssets {
 public:
  // `entries` must be sorted by key without duplicates (asserted); their bytes must outlive the object.
  explicit EmbeddedAssets(std::vector<EmbeddedAsset> entries);

  // The decompressed bytes of `key` (exact match), or nothing when no such asset exists.
  // Pure apart from allocation: any thread, does not block.
  Result<std::optional<std::string>, AssetError> lookup(std::string_view key) const;

  // The table in key order. Any thread.
  std::span<const EmbeddedAsset> entries() const { return entries_; }

  // Content-security-policy hashes: for every page, and per page key. Empty in this build.
  const std::vector<std::string>& global_csp_hashes() const { return global_csp_hashes_; }
  const std::map<std::string, std::vector<std::string>>& page_csp_hashes() const { return page_csp_hashes_; }

 private:
  std::vector<EmbeddedAsset> entries_;
  std::vector<std::string> global_csp_hashes_;
  std::map<std::string, std::vector<std::string>> page_csp_hashes_;
};

// Decodes a whole Brotli stream; an error for a truncated or malformed stream. Any thread.
Result<std::string, AssetError> brotli_decompress(std::span<const std::uint8_t> compressed);

}  // namespace shell
