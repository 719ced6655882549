#include "vandik_core/update_rules.hpp"

#include <array>
#include <cmath>

namespace vandik {
namespace {

constexpr std::size_t kMaxNameBytes = 128;

struct KindEnding {
  std::string_view ending;  // lower case
  InstallerKind kind;
};
constexpr KindEnding kKinds[] = {
    {".exe", InstallerKind::kExe},
    {".msi", InstallerKind::kMsi},
    {".appimage", InstallerKind::kAppImage},
    {".deb", InstallerKind::kDeb},
};

bool is_kept(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Table entries: 0-63 the digit's value; the others below.
constexpr std::int8_t kSkip = -1;
constexpr std::int8_t kEnd = -2;
constexpr std::int8_t kBad = -3;

constexpr std::array<std::int8_t, 256> make_table() {
  std::array<std::int8_t, 256> table{};
  for (auto& entry : table) entry = kBad;
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  }
  for (char blank : {'\t', '\n', '\r', ' '}) table[static_cast<unsigned char>(blank)] = kSkip;
  table['='] = kEnd;
  return table;
}
constexpr std::array<std::int8_t, 256> kTable = make_table();

}  // namespace

std::string_view error_text(InstallerNameFault fault) {
  switch (fault) {
    case InstallerNameFault::kBadName:
      return "bad installer name";
    case InstallerNameFault::kUnsupportedKind:
      return "unsupported installer kind";
  }
  return "bad installer name";
}

shell::Result<InstallerName, InstallerNameFault> clean_installer_name(std::string_view filename) {
  using R = shell::Result<InstallerName, InstallerNameFault>;
  const std::size_t cut = filename.find_last_of("/\\");
  if (cut != std::string_view::npos) filename.remove_prefix(cut + 1);
  std::string name;
  for (char c : filename) {
    if (is_kept(c)) name.push_back(c);
  }
  const std::size_t first = name.find_first_not_of('.');
  if (first == std::string::npos) return R::fail(InstallerNameFault::kBadName);
  name = name.substr(first, name.find_last_not_of('.') - first + 1);
  if (name.size() > kMaxNameBytes) return R::fail(InstallerNameFault::kBadName);
  const std::string lower = ascii_lower(name);
  for (const KindEnding& kind : kKinds) {
    if (lower.ends_with(kind.ending)) return R::ok(InstallerName{std::move(name), kind.kind});
  }
  return R::fail(InstallerNameFault::kUnsupportedKind);
}

InstallerStart installer_start(std::string_view file_name) {
  const std::string lower = ascii_lower(file_name);
  if (lower.ends_with(".exe") || lower.ends_with(".msi")) return InstallerStart::kWithSwitches;
  if (lower.ends_with(".appimage")) return InstallerStart::kExecutable;
  return InstallerStart::kOpener;
}

shell::Result<std::size_t, std::monostate> decode_base64(std::string_view text, std::uint8_t* out) {
  using R = shell::Result<std::size_t, std::monostate>;
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::uint8_t* const start = out;
  std::uint32_t pending = 0;  // the low `bits` bits are not yet given out
  int bits = 0;
  std::size_t i = 0;
  while (i < size) {
    // Whole groups of four digits, the common case, at once while no bits are pending.
    if (bits == 0 && size - i >= 4) {
      const std::int8_t a = kTable[in[i]], b = kTable[in[i + 1]], c = kTable[in[i + 2]], d = kTable[in[i + 3]];
      if ((a | b | c | d) >= 0) {
        const std::uint32_t group = static_cast<std::uint32_t>(a) << 18 | static_cast<std::uint32_t>(b) << 12 |
                                    static_cast<std::uint32_t>(c) << 6 | static_cast<std::uint32_t>(d);
        out[0] = static_cast<std::uint8_t>(group >> 16);
        out[1] = static_cast<std::uint8_t>(group >> 8);
        out[2] = static_cast<std::uint8_t>(group);
        out += 3;
        i += 4;
        continue;
      }
    }
    const std::int8_t value = kTable[in[i++]];
    if (value == kSkip) continue;
    if (value == kEnd) break;
    if (value == kBad) return R::fail(std::monostate{});
    pending = (pending << 6 | static_cast<std::uint32_t>(value)) & 0xFFFFu;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *out++ = static_cast<std::uint8_t>(pending >> bits);
    }
  }
  return R::ok(static_cast<std::size_t>(out - start));
}

std::int32_t progress_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return -1;
  const double percent = std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
  return percent >= 100.0 ? 100 : static_cast<std::int32_t>(percent);
}

nlohmann::ordered_json progress_payload(std::uint64_t received, std::uint64_t total) {
  nlohmann::ordered_json payload;
  payload["received"] = received;
  payload["total"] = total;
  payload["percent"] = progress_percent(received, total);
  return payload;
}

}  // namespace vandik
