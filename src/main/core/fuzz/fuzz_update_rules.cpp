// The chunk decoder's fast path must give exactly what the plain one-character-at-a-time rule
// gives, for any bytes; and a cleaned installer name is always a safe single file name.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vandik_core/update_rules.hpp"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The rule as written: one character at a time, a byte whenever eight bits are pending.
std::optional<std::string> reference_decode(std::string_view text) {
  std::string out;
  std::uint32_t pending = 0;
  int bits = 0;
  for (const char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    else if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
    else if (c == '=') break;
    else return std::nullopt;
    pending = pending << 6 | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((pending >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::uint8_t> out(vandik::base64_decoded_bound(size));
  const auto got = vandik::decode_base64(text, out.data());
  const auto expected = reference_decode(text);
  check(got.has_value() == expected.has_value());
  if (got) {
    check(got.value() == expected->size());
    check(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got.value())) == *expected);
  }

  const auto name = vandik::clean_installer_name(text);
  if (name) {
    const std::string& clean = name.value().name;
    check(!clean.empty() && clean.size() <= 128 && clean.front() != '.' && clean.back() != '.');
    for (const char c : clean) {
      check((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
            c == '-');
    }
  }
  return 0;
}
