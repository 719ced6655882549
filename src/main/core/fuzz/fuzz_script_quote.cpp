// The quoted text must be one script string literal that reads back as the input: no raw quote,
// backslash or line terminator may escape it, whatever bytes the command line carried.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vandik_base/text.hpp"
#include "vandik_core/init_script.hpp"

namespace {

void append_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

void check(bool ok) {
  if (!ok) std::abort();
}

// Reads the literal back as a script engine would, restricted to the escapes the quoter writes.
std::string unquote(std::string_view literal) {
  check(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"');
  std::string out;
  for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(literal[i]);
    check(c != '"' && c != '\n' && c != '\r' && c >= 0x20 && c != 0x7f);
    // U+2028 and U+2029 end a line in older script engines.
    check(!(c == 0xe2 && i + 2 < literal.size() && static_cast<unsigned char>(literal[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(literal[i + 2]) & 0xfe) == 0xa8));
    if (c != '\\') {
      out += static_cast<char>(c);
      continue;
    }
    check(i + 2 < literal.size());
    const char e = literal[++i];
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case '0':
        // A digit after \0 would make a legacy octal escape.
        check(!(literal[i + 1] >= '0' && literal[i + 1] <= '9'));
        out += '\0';
        break;
      case 'u': {
        check(literal[++i] == '{');
        std::uint32_t value = 0;
        std::size_t digits = 0;
        while (literal[++i] != '}') {
          const char h = literal[i];
          check((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f'));
          value = value * 16 + static_cast<std::uint32_t>(h <= '9' ? h - '0' : h - 'a' + 10);
          check(++digits <= 6);
        }
        check(digits >= 1 && value <= 0x10ffff);
        append_utf8(out, value);
        break;
      }
      default:
        check(false);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string quoted = vandik::quote_script_string(input);
  check(base::is_valid_utf8(quoted));
  const std::string back = unquote(quoted);
  if (base::is_valid_utf8(input)) check(back == input);
  return 0;
}
