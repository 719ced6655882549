/*
 * Finds an asset by its exact key in a sorted table and decompresses its brotli data on each
 * lookup, keeping no unpacked copy. An unknown key is a success with an empty optional, while an
 * entry that does not decompress is an error, so a caller can tell an absent asset from a damaged
 * one.
 */
#include "shell_appcontext/embedded_assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cassert>
#include <memory>

namespace shell {

EmbeddedAssets::EmbeddedAssets(std::vector<EmbeddedAsset> entries) : entries_(std::move(entries)) {
  // The binary search in lookup() needs strictly ascending keys; comparing with >= rejects
  // duplicates as well. With NDEBUG defined the check is compiled out.
  assert(std::adjacent_find(entries_.begin(), entries_.end(),
                            [](const EmbeddedAsset& a, const EmbeddedAsset& b) { return a.key >= b.key; }) ==
         entries_.end());
}

Result<std::optional<std::string>, AssetError> EmbeddedAssets::lookup(std::string_view key) const {
  using R = Result<std::optional<std::string>, AssetError>;
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const EmbeddedAsset& a, std::string_view k) { return a.key < k; });
  // lower_bound gives the first key not less than the one asked for: "/index" can land on
  // "/index.html", so equality must still be tested.
  if (it == entries_.end() || it->key != key) return R::ok(std::nullopt);
  auto bytes = brotli_decompress(it->brotli);
  if (!bytes) return R::fail(bytes.error());
  return R::ok(std::move(bytes).value());
}

Result<std::string, AssetError> brotli_decompress(std::span<const std::uint8_t> compressed) {
  using R = Result<std::string, AssetError>;
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return R::fail({AssetErrorCode::kCorrupt, "brotli: out of memory"});

  std::string out;
  const std::uint8_t* next_in = compressed.data();
  std::size_t available_in = compressed.size();
  for (;;) {
    std::uint8_t buffer[16384];
    std::uint8_t* next_out = buffer;
    std::size_t available_out = sizeof buffer;
    BrotliDecoderResult r =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Appended before the result is examined, because the last piece of output can arrive together
    // with SUCCESS.
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the table is not what the build wrote.
        if (available_in != 0) return R::fail({AssetErrorCode::kCorrupt, "brotli: trailing bytes"});
        return R::ok(std::move(out));
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // The whole input was offered at the first call, so a request for more means the stream
        // stops early. Empty input ends here too.
        return R::fail({AssetErrorCode::kCorrupt, "brotli: truncated stream"});
      case BROTLI_DECODER_RESULT_ERROR:
        return R::fail({AssetErrorCode::kCorrupt,
                        std::string("brotli: ") + BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get()))});
    }
    return R::fail({AssetErrorCode::kCorrupt, "brotli: unknown decoder state"});
  }
}

}  // namespace shell
