#pragma once
// Code points, UTF-8 and the Standard's percent-encode sets. Internal to weburl.

#include <string>
#include <string_view>

namespace weburl::detail {

// The percent-encode sets, each a superset of the one before it.
enum class EncodeSet { kC0Control, kFragment, kQuery, kSpecialQuery, kPath, kUserinfo };

inline bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_alphanumeric(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
inline bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline char32_t ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Decodes UTF-8, each maximal ill-formed subpart becoming one U+FFFD (the Encoding Standard's decoder).
std::u32string utf8_decode(std::string_view bytes);
void append_utf8(std::string& out, char32_t c);
std::string utf8_encode(std::u32string_view text);

// Appends c, UTF-8 percent-encoded when it is in `set`.
void append_percent_encoded(std::string& out, char32_t c, EncodeSet set);
// Percent-decoding of bytes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view bytes);

}  // namespace weburl::detail
