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

// Builds the value like the library's own parser, but stops the parse at the first level past
// the limit (a page's megabytes of '[' cost one step past it, not a walk to their end), and puts
// the lifted strings back: the reader reports string values, keys apart, in the order of the text.
class CallJsonBuilder : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
 public:
  CallJsonBuilder(nlohmann::json& out, int max_depth, Lifted* lifted)
      : json_sax_dom_parser(out, false), max_depth_(max_depth), lifted_(lifted) {}

  bool start_object(std::size_t size) { return enter() && json_sax_dom_parser::start_object(size); }
  bool start_array(std::size_t size) { return enter() && json_sax_dom_parser::start_array(size); }
  bool end_object() {
    --depth_;
    return json_sax_dom_parser::end_object();
  }
  bool end_array() {
    --depth_;
    return json_sax_dom_parser::end_array();
  }
  bool string(std::string& text) {
    if (lifted_ != nullptr) {
      const std::size_t k = string_values_++;
      if (k < lifted_->lifted_at.size() && lifted_->lifted_at[k] >= 0) {
        text = std::move(lifted_->strings[static_cast<std::size_t>(lifted_->lifted_at[k])]);
      }
    }
    return json_sax_dom_parser::string(text);
  }

 private:
  bool enter() { return ++depth_ <= max_depth_; }
  int max_depth_;
  int depth_ = 0;
  Lifted* lifted_;
  std::size_t string_values_ = 0;
};

}  // namespace

std::optional<nlohmann::json> parse_call_json(std::string_view text, int max_depth, std::size_t lift_at) {
  std::optional<Lifted> lifted = lift_strings(text, lift_at);
  const std::string_view parsed_text = lifted ? std::string_view(lifted->text) : text;
  nlohmann::json value;
  CallJsonBuilder builder(value, max_depth, lifted ? &*lifted : nullptr);
  // Strict: text after the value makes the call malformed.
  const bool complete = nlohmann::json::sax_parse(parsed_text.begin(), parsed_text.end(), &builder,
                                                  nlohmann::json::input_format_t::json, true);
  if (!complete || builder.is_errored()) return std::nullopt;
  return value;
}

}  // namespace shell
