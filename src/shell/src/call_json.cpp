#include "call_json.hpp"

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace shell {
namespace {

bool is_json_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Nonzero for a byte that is not printable ASCII, or is the backslash.
inline unsigned char not_plain(char byte) {
  const auto c = static_cast<unsigned char>(byte);
  return static_cast<unsigned char>(static_cast<unsigned char>(c - 0x20) >= 0x5f) |
         static_cast<unsigned char>(c == '\\');
}

// True when every byte is printable ASCII other than the backslash (the span holds no quote):
// such a run reads back as itself inside a JSON string.
bool is_plain(const char* begin, const char* end) {
  // Blocks of a fixed size, without a branch per byte: the compiler makes the inner loop wide.
  constexpr std::ptrdiff_t kBlock = 64;
  for (; end - begin >= kBlock; begin += kBlock) {
    unsigned char bad = 0;
    for (std::ptrdiff_t i = 0; i < kBlock; ++i) bad |= not_plain(begin[i]);
    if (bad != 0) return false;
  }
  unsigned char bad = 0;
  for (; begin != end; ++begin) bad |= not_plain(*begin);
  return bad == 0;
}

// The text with its long plain string values replaced by "", and those strings, in order;
// `lifted_at[k]` is the index in `strings` of the k-th string value, or -1 when it stays.
struct Lifted {
  std::string text;
  std::vector<std::string> strings;
  std::vector<long> lifted_at;
};

// Finds the strings as a JSON reader does: outside a string, a quote opens one; inside, a
// backslash escapes the next byte and a quote closes it. Whatever else is wrong with the text is
// left for the reader, which then sees it unchanged.
std::optional<Lifted> lift_strings(std::string_view text, std::size_t lift_at) {
  Lifted out;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* copied = begin;
  const char* p = begin;
  while (p != end) {
    const char* open = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
    if (open == nullptr) break;
    const char* close = static_cast<const char*>(std::memchr(open + 1, '"', static_cast<std::size_t>(end - open - 1)));
    if (close == nullptr) break;  // unterminated: the reader says so
    bool plain = is_plain(open + 1, close);
    if (!plain) {
      // Escapes or other bytes: find the real end the slow way.
      close = open + 1;
      while (close != end && *close != '"') close += (*close == '\\' && close + 1 != end) ? 2 : 1;
      if (close >= end) break;
    }
    const char* after = close + 1;
    while (after != end && is_json_blank(*after)) ++after;
    const bool key = after != end && *after == ':';
    if (!key) {
      if (plain && static_cast<std::size_t>(close - open - 1) >= lift_at) {
        out.text.append(copied, open);
        out.text.append("\"\"");
        copied = close + 1;
        out.lifted_at.push_back(static_cast<long>(out.strings.size()));
        out.strings.emplace_back(open + 1, close);
      } else {
        out.lifted_at.push_back(-1);
      }
    }
    p = close + 1;
  }
  if (out.strings.empty()) return std::nullopt;
  out.text.append(copied, end);
  return out;
}

}  // namespace

std::optional<nlohmann::json> parse_call_json(std::string_view text, int max_depth, std::size_t lift_at) {
  std::optional<Lifted> lifted = lift_strings(text, lift_at);
  const std::string_view parsed_text = lifted ? std::string_view(lifted->text) : text;
  bool too_deep = false;
  std::size_t string_values = 0;
  nlohmann::json value = nlohmann::json::parse(
      parsed_text.begin(), parsed_text.end(),
      [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        // Past the limit nothing more is kept, so the parse builds nothing deep either.
        if (depth >= max_depth) too_deep = true;
        if (too_deep) return false;
        // The reader reports string values in the order of the text, as they were counted.
        if (lifted && event == nlohmann::json::parse_event_t::value && parsed.is_string()) {
          const std::size_t k = string_values++;
          if (k < lifted->lifted_at.size() && lifted->lifted_at[k] >= 0) {
            parsed = std::move(lifted->strings[static_cast<std::size_t>(lifted->lifted_at[k])]);
          }
        }
        return true;
      },
      false);
  if (value.is_discarded() || too_deep) return std::nullopt;
  return value;
}

}  // namespace shell
