#include "vandik_core/init_script.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>

namespace vandik {

namespace {

bool is_escaped_as_code_point(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) return true;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:          // Cc
    case U_FORMAT_CHAR:           // Cf
    case U_SURROGATE:             // Cs
    case U_PRIVATE_USE_CHAR:      // Co
    case U_UNASSIGNED:            // Cn
    case U_LINE_SEPARATOR:        // Zl: a line terminator inside older script string literals
    case U_PARAGRAPH_SEPARATOR:   // Zp
      return true;
    case U_SPACE_SEPARATOR:       // Zs
      return c != 0x20;
    default:
      return false;
  }
}

void append_code_point_escape(std::string& out, UChar32 c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
  out += buffer;
}

}  // namespace

std::string quote_script_string(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  out += '"';
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int32_t>(utf8.size());
  std::int32_t i = 0;
  while (i < length) {
    // Decoding moves i past the character, so its first byte is remembered for the copy below.
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      // A script string holds UTF-16 text; malformed bytes have no exact reading.
      append_code_point_escape(out, 0xfffd);
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case 0:
        // "\0" before a digit would read as a legacy octal escape (or fail in strict code).
        if (i < length && bytes[i] >= '0' && bytes[i] <= '9') append_code_point_escape(out, 0);
        else out += "\\0";
        continue;
      default:
        break;
    }
    if (is_escaped_as_code_point(c)) append_code_point_escape(out, c);
    else out.append(utf8.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  out += '"';
  return out;
}

std::string main_window_script_prefix(std::string_view start_address, std::string_view boot_language) {
  return "window.__VD_PANEL_URL=" + quote_script_string(start_address) + ";\n" +
         "window.__VD_BOOT_LANG=" + quote_script_string(boot_language) + ";\n";
}

std::string child_window_script_prefix(std::string_view panel_address) {
  return "window.__VD_PANEL_URL=" + quote_script_string(panel_address) + ";\n";
}

std::string child_window_init_script(std::string_view panel_address) {
  return child_window_script_prefix(panel_address);
}

}  // namespace vandik
